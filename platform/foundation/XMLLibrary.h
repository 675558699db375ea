#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace platform {

// The libxml2 functions our readers call (the rates feed, the icons' SVG check), looked up when
// the first document is read: a start and a first show read none, and a linked library is mapped
// and paged in whether it is called or not. Each member is named and typed as its function.
struct XMLLibrary {
  decltype(&::xmlReadMemory) xmlReadMemory = nullptr;
  decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;
  decltype(&::xmlDocGetRootElement) xmlDocGetRootElement = nullptr;
  decltype(&::xmlGetProp) xmlGetProp = nullptr;
  decltype(&::xmlNodeGetContent) xmlNodeGetContent = nullptr;
  decltype(&::xmlNodeListGetString) xmlNodeListGetString = nullptr;
  decltype(&::xmlCreatePushParserCtxt) xmlCreatePushParserCtxt = nullptr;
  decltype(&::xmlCtxtUseOptions) xmlCtxtUseOptions = nullptr;
  decltype(&::xmlParseChunk) xmlParseChunk = nullptr;
  decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt = nullptr;
  // The library's own deallocator, for the strings it hands out: a variable in the library.
  xmlFreeFunc* xmlFreeHook = nullptr;

  void xmlFree(void* memory) const { (*xmlFreeHook)(memory); }

  // None (logged) when the library is missing: the readers then answer their failure.
  static const XMLLibrary* shared();
};

}  // namespace platform
