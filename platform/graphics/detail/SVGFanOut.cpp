#include "platform/graphics/detail/SVGFanOut.h"

#include "platform/foundation/XMLLibrary.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::detail {
namespace {

// Only called once measureSVGFanOut found the library.
const XMLLibrary& xml() { return *XMLLibrary::shared(); }

struct DocumentFree {
  void operator()(xmlDoc* doc) const { xml().xmlFreeDoc(doc); }
};

std::string attributeValue(xmlAttr* attribute) {
  xmlChar* value = xml().xmlNodeListGetString(attribute->doc, attribute->children, 1);
  std::string out = value ? reinterpret_cast<const char*>(value) : "";
  xml().xmlFree(value);
  return out;
}

// Every "url(#id)" in a value: the form attributes, style attributes and sheets share.
void appendURLTargets(std::string_view text, std::vector<std::string>& out) {
  for (size_t at = text.find("url("); at != std::string_view::npos; at = text.find("url(", at + 4)) {
    size_t i = at + 4;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\'' || text[i] == '"')) ++i;
    if (i >= text.size() || text[i] != '#') continue;
    size_t end = text.find_first_of(")'\" ", ++i);
    out.emplace_back(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  }
}

bool named(const xmlNode* node, std::string_view name) {
  return node->name && reinterpret_cast<const char*>(node->name) == name;
}

class Measure final {
 public:
  Measure(xmlDoc* doc, std::uint64_t bound) : doc_(doc), bound_(bound) {}

  SVGFanOut run() {
    xmlNode* root = xml().xmlDocGetRootElement(doc_);
    if (!root) return SVGFanOut::malformed;
    collect(root);
    auto total = cost(root);
    if (!total) return failure_;
    // A sheet's rule may apply to every element, so each of its references is counted once for
    // each element of the document.
    std::uint64_t sum = *total;
    for (const std::string& id : sheetTargets_) {
      auto target = ids_.find(id);
      if (target == ids_.end()) continue;
      auto each = cost(target->second);
      if (!each) return failure_;
      sum = add(sum, multiply(*each, elements_));
      if (sum > bound_) return SVGFanOut::overBound;
    }
    return SVGFanOut::withinBound;
  }

 private:
  static std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
  static std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
  }

  // Ids, the element count and the sheets' references, over the tree and the entities it uses.
  void collect(xmlNode* root) {
    std::vector<xmlNode*> pending{root};
    std::unordered_set<const void*> entities;
    while (!pending.empty()) {
      xmlNode* node = pending.back();
      pending.pop_back();
      if (node->type == XML_ENTITY_REF_NODE) {
        if (node->children && entities.insert(node->children).second) pending.push_back(node->children);
        continue;
      }
      if (node->type == XML_ELEMENT_NODE) {
        ++elements_;
        if (xmlChar* id = xml().xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"))) {
          ids_.emplace(reinterpret_cast<const char*>(id), node);
          xml().xmlFree(id);
        }
        if (named(node, "style")) {
          xmlChar* text = xml().xmlNodeGetContent(node);
          if (text) appendURLTargets(reinterpret_cast<const char*>(text), sheetTargets_);
          xml().xmlFree(text);
        }
      }
      if (node->type != XML_ELEMENT_NODE && node->type != XML_ENTITY_DECL) continue;
      for (xmlNode* child = node->children; child; child = child->next) pending.push_back(child);
    }
  }

  // What a node's cost is made of: its children, the entity an entity reference stands for, and
  // the targets of an element's references.
  std::vector<xmlNode*> partsOf(xmlNode* node) {
    std::vector<xmlNode*> parts;
    if (node->type == XML_ENTITY_REF_NODE) {
      if (node->children) parts.push_back(node->children);
      return parts;
    }
    for (xmlNode* child = node->children; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE || child->type == XML_ENTITY_REF_NODE) parts.push_back(child);
    if (node->type != XML_ELEMENT_NODE) return parts;
    std::vector<std::string> targets;
    for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
      std::string value = attributeValue(attribute);
      if (named(reinterpret_cast<xmlNode*>(attribute), "href") && value.starts_with('#'))
        targets.push_back(value.substr(1));
      appendURLTargets(value, targets);
    }
    for (const std::string& id : targets)
      if (auto target = ids_.find(id); target != ids_.end()) parts.push_back(target->second);
    return parts;
  }

  // Depth first without recursion: a chain of references may be as long as the document.
  std::optional<std::uint64_t> cost(xmlNode* start) {
    struct Frame {
      xmlNode* node;
      std::vector<xmlNode*> parts;
      bool expanded = false;
    };
    std::vector<Frame> stack;
    stack.push_back({start, {}});
    while (!stack.empty()) {
      xmlNode* node = stack.back().node;
      if (costs_.contains(node)) {
        stack.pop_back();
        continue;
      }
      if (!stack.back().expanded) {
        stack.back().expanded = true;
        stack.back().parts = partsOf(node);
        active_.insert(node);
        std::vector<xmlNode*> parts = stack.back().parts;
        for (xmlNode* part : parts) {
          if (active_.contains(part)) {
            failure_ = SVGFanOut::malformed;
            return std::nullopt;
          }
          if (!costs_.contains(part)) stack.push_back({part, {}});
        }
        continue;
      }
      std::uint64_t total = node->type == XML_ELEMENT_NODE ? 1 : 0;
      for (xmlNode* part : stack.back().parts) total = add(total, costs_.at(part));
      if (total > bound_) {
        failure_ = SVGFanOut::overBound;
        return std::nullopt;
      }
      active_.erase(node);
      costs_.emplace(node, total);
      stack.pop_back();
    }
    return costs_.at(start);
  }

  xmlDoc* doc_;
  std::uint64_t bound_;
  std::uint64_t elements_ = 0;
  std::unordered_map<std::string, xmlNode*> ids_;
  std::vector<std::string> sheetTargets_;
  std::unordered_map<const xmlNode*, std::uint64_t> costs_;
  std::unordered_set<const xmlNode*> active_;
  SVGFanOut failure_ = SVGFanOut::malformed;
};

}  // namespace

SVGFanOut measureSVGFanOut(std::span<const std::uint8_t> bytes, std::uint64_t bound) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return SVGFanOut::malformed;
  if (XMLLibrary::shared() == nullptr) return SVGFanOut::malformed;
  // No network, no external DTD or entities (the defaults leave them unloaded), and quiet: the
  // answer goes to the caller, not to standard error. Entities stay references in the tree,
  // which the measure follows once each.
  std::unique_ptr<xmlDoc, DocumentFree> doc(xml().xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<int>(bytes.size()), nullptr, nullptr,
                                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return SVGFanOut::malformed;
  return Measure(doc.get(), bound).run();
}

}  // namespace platform::detail
