#pragma once
// A small read-only view of an XML document: elements picked by a slash-separated path of names,
// attributes read as text or integers. Items and lists share the document, so they outlive the
// archive that produced them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace pugi {
struct xml_node_struct;
}

namespace config_xml {
struct Document;
}

class CXMLArchiveItem {
 public:
  CXMLArchiveItem() = default;
  CXMLArchiveItem(std::shared_ptr<const config_xml::Document> document, pugi::xml_node_struct* element);
  virtual ~CXMLArchiveItem() = default;
  CXMLArchiveItem(const CXMLArchiveItem&) = default;
  CXMLArchiveItem& operator=(const CXMLArchiveItem&) = default;

  bool IsEmpty() const { return element_ == nullptr; }
  int GetDepth() const { return depth_; }

  // Missing attribute (or empty item): out = def (or empty), false. Null or empty name: false, out untouched.
  bool GetAttribute(const char16_t* name, std::u16string& out, const char16_t* def = nullptr) const;
  // out = def first; true only when the attribute exists. Null or empty name: false, out untouched.
  bool GetAttributeInt(const char16_t* name, int& out, int def = 0) const;

 private:
  const char* FindAttribute(const char16_t* name) const;

  std::shared_ptr<const config_xml::Document> document_;
  pugi::xml_node_struct* element_ = nullptr;
  int depth_ = 0;
};

class CXMLArchiveItemList {
 public:
  CXMLArchiveItemList() = default;
  CXMLArchiveItemList(std::shared_ptr<const config_xml::Document> document, std::vector<pugi::xml_node_struct*> nodes);
  virtual ~CXMLArchiveItemList() = default;
  CXMLArchiveItemList(const CXMLArchiveItemList&) = default;
  CXMLArchiveItemList& operator=(const CXMLArchiveItemList&) = default;

  int GetCount() const { return count_; }
  CXMLArchiveItem GetItem(int index) const;
  // Every descendant element called `name` of the element at `index`, in document order.
  CXMLArchiveItemList GetChildList(int index, const char16_t* name) const;

 private:
  int count_ = 0;
  std::shared_ptr<const config_xml::Document> document_;
  std::vector<pugi::xml_node_struct*> nodes_;
};

class CXMLArchive {
 public:
  static constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;
  static constexpr std::size_t kMaxPathLength = 2048;

  CXMLArchive() = default;
  virtual ~CXMLArchive() = default;
  CXMLArchive(const CXMLArchive&) = delete;
  CXMLArchive& operator=(const CXMLArchive&) = delete;

  // Reads the file at `path` (mode 0 = read, the only mode). E_FAIL when it is missing or does not load.
  win::HRESULT Open(const char16_t* path, int mode = 0);
  // The same from bytes already in memory; `origin` only names them in the failure text.
  win::HRESULT OpenFromBuffer(std::span<const std::uint8_t> bytes, const std::u16string& origin);

  bool IsOpen() const { return document_ != nullptr; }
  // Why the last Open failed, for the log; empty after a success.
  const std::u16string& GetLastErrorText() const { return lastError_; }

  CXMLArchiveItemList GetItemList(const char16_t* path) const;
  CXMLArchiveItem GetItem(const char16_t* path) const;

  std::u16string m_declaration = u"version='1.0' encoding='utf-16'";

 private:
  win::HRESULT Fail(std::u16string why);

  std::shared_ptr<const config_xml::Document> document_;
  std::u16string path_;
  int mode_ = 0;
  std::u16string lastError_;
};
