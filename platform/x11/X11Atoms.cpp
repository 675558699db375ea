/*
 * Maps X atom names to numbers and back through two caches, one for each direction. A lookup that
 * misses asks the server through the connection and stores the answer in both, so a later question
 * either way needs no round trip. Entries are kept for good, since an atom keeps its name while
 * this client stays connected.
 */
#include "platform/x11/X11Atoms.h"

#include <vector>

#include "platform/x11/X11Connection.h"

namespace platform {

X11Atoms::X11Atoms(X11Connection& connection) : connection_(connection) {}

xcb_atom_t X11Atoms::operator()(std::string_view name) {
  std::string key(name);
  if (auto found = byName_.find(key); found != byName_.end()) return found->second;
  auto cookie = xcb_intern_atom(connection_.xcb(), 0, static_cast<std::uint16_t>(key.size()), key.data());
  auto reply = connection_.reply(cookie, xcb_intern_atom_reply);
  // A failure is not cached, so the next call for this name asks again.
  if (!reply) return XCB_ATOM_NONE;
  xcb_atom_t atom = (*reply)->atom;
  byName_.emplace(key, atom);
  names_.emplace(atom, key);
  return atom;
}

std::optional<xcb_atom_t> X11Atoms::existing(std::string_view name) {
  std::string key(name);
  if (auto found = byName_.find(key); found != byName_.end()) return found->second;
  // The 1 is only_if_exists: the server looks the name up and creates nothing.
  auto cookie = xcb_intern_atom(connection_.xcb(), 1, static_cast<std::uint16_t>(key.size()), key.data());
  auto reply = connection_.reply(cookie, xcb_intern_atom_reply);
  // An unknown name is not remembered: another client may intern it later.
  if (!reply || (*reply)->atom == XCB_ATOM_NONE) return std::nullopt;
  xcb_atom_t atom = (*reply)->atom;
  byName_.emplace(key, atom);
  names_.emplace(atom, key);
  return atom;
}

void X11Atoms::prefetch(std::initializer_list<std::string_view> names) {
  std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> pending;
  for (std::string_view name : names) {
    std::string key(name);
    if (byName_.contains(key)) continue;
    auto cookie = xcb_intern_atom(connection_.xcb(), 0, static_cast<std::uint16_t>(key.size()), key.data());
    pending.emplace_back(std::move(key), cookie);
  }
  // Replies are collected only after the requests are out, so ten names cost about one wait, not
  // ten.
  for (auto& [key, cookie] : pending) {
    auto reply = connection_.reply(cookie, xcb_intern_atom_reply);
    if (!reply) continue;
    // Goes first, because the next line moves the key away.
    names_.emplace((*reply)->atom, key);
    byName_.emplace(std::move(key), (*reply)->atom);
  }
}

std::string X11Atoms::name(xcb_atom_t atom) {
  if (auto found = names_.find(atom); found != names_.end()) return found->second;
  auto reply = connection_.reply(xcb_get_atom_name(connection_.xcb(), atom), xcb_get_atom_name_reply);
  if (!reply) return {};
  std::string result(xcb_get_atom_name_name(reply->get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply->get())));
  names_.emplace(atom, result);
  byName_.emplace(result, atom);
  return result;
}

}  // namespace platform
