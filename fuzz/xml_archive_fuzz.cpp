// Any bytes as an XML file of the configuration: the reader must refuse or answer, never crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "config/root_dir_list.h"
#include "config/setup_project.h"
#include "config/xml_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CXMLArchive archive;
  if (archive.OpenFromBuffer(std::span<const std::uint8_t>(data, size), u"fuzz.xml") != win::S_OK) return 0;

  SetupProjectData project;
  setup_project::ReadProjectFiles(archive, u"C:\\t", project);
  setup_project::ReadProjectBody(archive, size % 2 == 0, project);

  CUninstallRootDirList list;
  list.LoadFromArchive(archive);
  RootDirItemRecord record;
  for (int i = 0; list.GetItem(i, &record); ++i) list.Contains(record.name);

  const CXMLArchiveItemList any = archive.GetItemList(u"Setup\\Program");
  for (int i = 0; i < any.GetCount() && i < 8; ++i) {
    std::u16string text;
    int value = 0;
    any.GetItem(i).GetAttribute(u"FileName", text, u"d");
    any.GetItem(i).GetAttributeInt(u"WaitTime", value, 3);
    any.GetChildList(i, u"Item").GetCount();
  }
  return 0;
}
