/*
 * Binds libxml2 at run time, filling the table of function pointers through which callers reach
 * the library.
 */
#include "platform/foundation/XMLLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace platform {

const XMLLibrary* XMLLibrary::shared() {
  return SharedLibrary::functions<XMLLibrary>("libxml2.so.2", [](const SharedLibrary& library, XMLLibrary& l) {
    // Each member is paired with its symbol's name, and a new member needs its pair here or stays
    // null. "xmlFree" yields the address of a pointer variable, hence the extra dereference in
    // xmlFree().
    return library.bind(l.xmlReadMemory, "xmlReadMemory",
                        l.xmlFreeDoc, "xmlFreeDoc",
                        l.xmlDocGetRootElement, "xmlDocGetRootElement",
                        l.xmlGetProp, "xmlGetProp",
                        l.xmlNodeGetContent, "xmlNodeGetContent",
                        l.xmlNodeListGetString, "xmlNodeListGetString",
                        l.xmlCreatePushParserCtxt, "xmlCreatePushParserCtxt",
                        l.xmlCtxtUseOptions, "xmlCtxtUseOptions",
                        l.xmlParseChunk, "xmlParseChunk",
                        l.xmlFreeParserCtxt, "xmlFreeParserCtxt",
                        l.xmlFreeHook, "xmlFree");
  });
}

}  // namespace platform
