#include "config/xml_archive.h"

#include <pugixml.hpp>

#include <cstring>

#include "config/xml_text.h"
#include "text/codepage.h"

namespace config_xml {
struct Document {
  pugi::xml_document dom;
};
}  // namespace config_xml

namespace {

using config_xml::Document;

// Descendant elements of `root` called `name`, in document order. Iterative: a hostile file may nest deeply.
std::vector<pugi::xml_node_struct*> FindDescendants(pugi::xml_node root, const std::string& name) {
  std::vector<pugi::xml_node_struct*> found;
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element && name == node.name()) found.push_back(node.internal_object());
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
  return found;
}

}  // namespace

CXMLArchiveItem::CXMLArchiveItem(std::shared_ptr<const Document> document, pugi::xml_node_struct* element)
    : document_(std::move(document)), element_(element) {
  if (!element_) {
    document_.reset();
    return;
  }
  for (pugi::xml_node p = pugi::xml_node(element_).parent(); p; p = p.parent()) ++depth_;
}

const char* CXMLArchiveItem::FindAttribute(const char16_t* name) const {
  if (!element_) return nullptr;
  const std::string key = text::Utf16ToUtf8(name);
  pugi::xml_attribute attribute = pugi::xml_node(element_).attribute(key.c_str());
  return attribute ? attribute.value() : nullptr;
}

bool CXMLArchiveItem::GetAttribute(const char16_t* name, std::u16string& out, const char16_t* def) const {
  if (!name || !*name) return false;
  if (const char* value = FindAttribute(name)) {
    out = text::Utf8ToUtf16(value);
    return true;
  }
  out = def ? def : u"";
  return false;
}

bool CXMLArchiveItem::GetAttributeInt(const char16_t* name, int& out, int def) const {
  if (!name || !*name) return false;
  out = def;
  const char* value = FindAttribute(name);
  if (!value) return false;
  out = config_xml::ParseAttributeInt(text::Utf8ToUtf16(value));
  return true;
}

CXMLArchiveItemList::CXMLArchiveItemList(std::shared_ptr<const Document> document,
                                         std::vector<pugi::xml_node_struct*> nodes)
    : count_(static_cast<int>(nodes.size())), document_(std::move(document)), nodes_(std::move(nodes)) {
  if (nodes_.empty()) document_.reset();
}

CXMLArchiveItem CXMLArchiveItemList::GetItem(int index) const {
  if (index < 0 || index >= count_) return {};
  pugi::xml_node node(nodes_[static_cast<size_t>(index)]);
  if (node.type() != pugi::node_element) return {};
  return CXMLArchiveItem(document_, nodes_[static_cast<size_t>(index)]);
}

CXMLArchiveItemList CXMLArchiveItemList::GetChildList(int index, const char16_t* name) const {
  if (index < 0 || index >= count_ || !name) return {};
  return CXMLArchiveItemList(
      document_, FindDescendants(pugi::xml_node(nodes_[static_cast<size_t>(index)]), text::Utf16ToUtf8(name)));
}

win::HRESULT CXMLArchive::Fail(std::u16string why) {
  document_.reset();
  lastError_ = std::move(why);
  return win::E_FAIL;
}

win::HRESULT CXMLArchive::OpenFromBuffer(std::span<const std::uint8_t> bytes, const std::u16string& origin) {
  document_.reset();
  path_ = origin;
  mode_ = 0;
  lastError_.clear();
  if (bytes.size() > kMaxDocumentBytes) return Fail(origin + u": larger than an XML file of this program can be");
  std::u16string why;
  std::optional<std::string> utf8 = config_xml::DecodeXmlBytes(bytes, why);
  if (!utf8) return Fail(origin + u": " + why);

  auto document = std::make_shared<Document>();
  // White space is kept as the file has it; entities and end-of-line handling follow XML 1.0.
  // Parsed as a fragment so that stray top-level text is seen (and refused below) rather than dropped.
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata | pugi::parse_fragment;
  pugi::xml_parse_result result = document->dom.load_buffer(utf8->data(), utf8->size(), options, pugi::encoding_utf8);
  if (!result) {
    return Fail(origin + u": not well-formed XML (" + text::Utf8ToUtf16(result.description()) + u" at offset " +
                text::Utf8ToUtf16(std::to_string(result.offset)) + u")");
  }
  // The parser accepts fragments; a document has exactly one root element and no text beside it.
  int roots = 0;
  for (pugi::xml_node child : document->dom.children()) {
    if (child.type() == pugi::node_element) ++roots;
    if (child.type() == pugi::node_cdata ||
        (child.type() == pugi::node_pcdata && std::strspn(child.value(), " \t\r\n") != std::strlen(child.value()))) {
      return Fail(origin + u": text outside the root element");
    }
  }
  if (roots == 0) return Fail(origin + u": no root element");
  if (roots > 1) return Fail(origin + u": more than one root element");
  document_ = std::move(document);
  return win::S_OK;
}

CXMLArchiveItemList CXMLArchive::GetItemList(const char16_t* path) const {
  if (!document_ || !path) return {};
  const std::u16string_view whole(path);
  if (whole.empty() || whole.size() > kMaxPathLength) return {};

  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    const size_t end = whole.find_first_of(u"/\\", start);
    const std::u16string_view segment = whole.substr(start, end == std::u16string_view::npos ? end : end - start);
    if (segment.empty()) break;
    segments.push_back(text::Utf16ToUtf8(segment));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  if (segments.size() < 2) return {};

  std::vector<pugi::xml_node_struct*> tops = FindDescendants(document_->dom, segments[0]);
  if (tops.empty()) return {};
  std::vector<pugi::xml_node_struct*> current = FindDescendants(pugi::xml_node(tops.front()), segments[1]);
  for (size_t i = 2; i < segments.size() && !current.empty(); ++i) {
    current = FindDescendants(pugi::xml_node(current.front()), segments[i]);
  }
  return CXMLArchiveItemList(document_, std::move(current));
}

CXMLArchiveItem CXMLArchive::GetItem(const char16_t* path) const { return GetItemList(path).GetItem(0); }
