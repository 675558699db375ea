#include "platform/foundation/XMLLibrary.h"

#include <optional>

#include "platform/foundation/SharedLibrary.h"

namespace platform {

const XMLLibrary* XMLLibrary::shared() {
  static const std::optional<XMLLibrary> loaded = []() -> std::optional<XMLLibrary> {
    const SharedLibrary* library = SharedLibrary::open("libxml2.so.2");
    XMLLibrary l;
    if (library == nullptr ||
        !library->bind(l.xmlReadMemory, "xmlReadMemory",
                       l.xmlFreeDoc, "xmlFreeDoc",
                       l.xmlDocGetRootElement, "xmlDocGetRootElement",
                       l.xmlGetProp, "xmlGetProp",
                       l.xmlNodeGetContent, "xmlNodeGetContent",
                       l.xmlNodeListGetString, "xmlNodeListGetString",
                       l.xmlCreatePushParserCtxt, "xmlCreatePushParserCtxt",
                       l.xmlCtxtUseOptions, "xmlCtxtUseOptions",
                       l.xmlParseChunk, "xmlParseChunk",
                       l.xmlFreeParserCtxt, "xmlFreeParserCtxt",
                       l.xmlFreeHook, "xmlFree"))
      return std::nullopt;
    return l;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace platform
