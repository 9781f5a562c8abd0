/*
 * Reads one application plugin XML file into a TApplicationPlugin, copies definitions between
 * items and fills a wizard list row. LoadFromFile looks for the top-level sections application,
 * files, menu and detectors, each optional, and hands each one to a reader that copies element
 * texts into the public fields. Single texts are overwritten and lists are appended to. Detectors
 * are sorted into one of three lists by their type attribute. FillListItem calls Available, so
 * filling a row runs detection and may change the application path.
 */
#include "creator/plugins/application_plugin.h"

#include "creator/xml/xml_lib.h"

namespace qbcd {
namespace {

// Only these three products have an icon in the wizard's image list.
int ImageIndexOf(const std::string& applicationNameID) {
  // Any other name gives -1, meaning no image.
  if (applicationNameID == "quarnyqt") return 0;
  if (applicationNameID == "stavemill") return 1;
  if (applicationNameID == "keystrand") return 2;
  return -1;
}

TXMLNode* FirstChild(TXMLNode& parent, const std::string& name) {
  // Every caller tests the result for nullptr and treats that as an absent element.
  return parent.GetNodeByPath(name, nsReturnNil, -1);
}

// A missing element reads as an empty text.
std::string ChildText(TXMLNode& parent, const std::string& name) {
  const TXMLNode* child = FirstChild(parent, name);
  return child ? child->Value().AsString() : "";
}

// The present attribute's value, else nullptr.
const std::string* AttributeValue(TXMLNode& node, const std::string& name) {
  TXMLAttributeList& attributes = node.Attributes();
  if (!attributes.AttributeExists(name)) return nullptr;
  // Callers use the pointer at once, while the document that holds the attribute still exists.
  return &attributes.GetAttributeByName(name)->Value().AsString();
}

template <typename Visit>
void ForEachChild(TXMLNode& parent, Visit visit) {
  TXMLNodeList& children = parent.Nodes();
  // Children are visited by index in document order, and null entries are skipped.
  for (int32_t i = 0; i < children.Count(); ++i)
    if (TXMLNode* child = children.GetNodeByIndex(i)) visit(*child);
}

void AppendChildTexts(TXMLNode* parent, std::vector<std::string>& list) {
  // Each child contributes its text, whatever its element name. A missing parent adds nothing.
  if (parent) ForEachChild(*parent, [&](TXMLNode& child) { list.push_back(child.Value().AsString()); });
}

void ReadApplication(TXMLNode& application, TApplicationPlugin& plugin) {
  plugin.ApplicationNameID = ChildText(application, "name");
  plugin.ApplicationID = ChildText(application, "guid");
  plugin.ApplicationDisplayName = ChildText(application, "displayname");
  plugin.Purpose = ChildText(application, "purpose");
  AppendChildTexts(FirstChild(application, "dependencies"), plugin.Dependencies);
}

void ReadFiles(TXMLNode& files, TApplicationPlugin& plugin) {
  ForEachChild(files, [&](TXMLNode& child) {
    const std::string& text = child.Value().AsString();
    // A child named neither required nor optional can still add a menu entry. For example,
    // <required menuitem="Editor">bin\ed.exe</required> adds bin\ed.exe to FilesRequired and
    // "bin\ed.exe=Editor" to MenuEntries.
    if (child.Name() == "required") plugin.FilesRequired.push_back(text);
    if (child.Name() == "optional") plugin.FilesOptional.push_back(text);
    if (const std::string* title = AttributeValue(child, "menuitem")) plugin.MenuEntries.push_back(text + "=" + *title);
  });
}

std::vector<std::string>* DetectorList(const std::string& type, TApplicationPlugin& plugin) {
  if (type == "regpath") return &plugin.RegPathDetectors;
  if (type == "regpathbyfile") return &plugin.RegPathByFileDetectors;
  if (type == "filesys") return &plugin.FileSysPathDetectors;
  return nullptr;
}

// A detector without a type, or of a type nobody knows, is passed over.
void ReadDetectors(TXMLNode& detectors, TApplicationPlugin& plugin) {
  ForEachChild(detectors, [&](TXMLNode& child) {
    const std::string* type = AttributeValue(child, "type");
    if (!type) return;
    // The element's text goes into the list that its type picks. An unknown type gives nullptr,
    // and the element is dropped.
    if (std::vector<std::string>* list = DetectorList(*type, plugin)) list->push_back(child.Value().AsString());
  });
}

}  // namespace

void TApplicationPlugin::LoadFromFile(const std::string& fileName) {
  TXMLLib document;
  // The whole file is parsed before any field is touched, so an exception from the reader leaves
  // this definition unchanged.
  document.LoadFromFile(fileName);
  // An empty or vanished file has no document element and adds nothing.
  TXMLNode* root = document.RootNode();
  if (!root) return;
  if (TXMLNode* application = FirstChild(*root, "application")) {
    ReadApplication(*application, *this);
    // The image index follows the name just read. A file without an application section keeps the
    // previous index.
    imageIndex_ = ImageIndexOf(ApplicationNameID);
  }
  if (TXMLNode* files = FirstChild(*root, "files")) ReadFiles(*files, *this);
  // Only the group element is read. A repeated load overwrites MenuGroup, with an empty text if
  // group is missing.
  if (TXMLNode* menu = FirstChild(*root, "menu")) MenuGroup = ChildText(*menu, "group");
  if (TXMLNode* detectors = FirstChild(*root, "detectors")) ReadDetectors(*detectors, *this);
}

void TApplicationPlugin::Assign(const TCollectionItem& source) {
  // A source of any other class falls back to the base, which refuses it with EConvertError.
  const auto* plugin = dynamic_cast<const TApplicationPlugin*>(&source);
  if (!plugin) {
    TCollectionItem::Assign(source);
    return;
  }
  // Copies the five texts and the seven lists. appPath_ and imageIndex_ keep their own values.
  ApplicationNameID = plugin->ApplicationNameID;
  ApplicationID = plugin->ApplicationID;
  ApplicationDisplayName = plugin->ApplicationDisplayName;
  Dependencies = plugin->Dependencies;
  FilesRequired = plugin->FilesRequired;
  FilesOptional = plugin->FilesOptional;
  RegPathDetectors = plugin->RegPathDetectors;
  RegPathByFileDetectors = plugin->RegPathByFileDetectors;
  FileSysPathDetectors = plugin->FileSysPathDetectors;
  MenuEntries = plugin->MenuEntries;
  MenuGroup = plugin->MenuGroup;
  Purpose = plugin->Purpose;
}

std::string TApplicationPlugin::GetDisplayName() const {
  // A definition without a name shows its class name through the base.
  return ApplicationNameID.empty() ? TCollectionItem::GetDisplayName() : ApplicationNameID;
}

void TApplicationPlugin::FillListItem(TListItem& item) {
  // Grows the row to two sub-items but never shrinks a row that has more.
  if (item.SubItems.size() < 2) item.SubItems.resize(2);
  item.ImageIndex = imageIndex_;
  item.Caption = ApplicationDisplayName;
  item.SubItems[0] = Purpose;
  // Available runs every detector now and updates appPath_ on success, so filling rows reads the
  // file system and the registry.
  item.SubItems[1] = Available() ? "Available" : "Unavailable";
}

}  // namespace qbcd
