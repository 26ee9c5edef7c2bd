// The options form as the library carries it, read back from its stream.
#include <gtest/gtest.h>

#include "FormTree.h"
#include "classes/Resources.h"

namespace zym::test {
namespace {

// Each test reads the form again from the library's resource, so no test sees another's copy.
FormObject OptionsForm() { return ReadFormTree(LoadResource("TFRMOPTION")); }

TEST(OptionsForm, ComponentsSitWhereTheFormPutsThem) {
  const FormObject form = OptionsForm();
  EXPECT_EQ(form.className, "TfrmOption");
  EXPECT_EQ(form.name, "frmOption");
  struct Case {
    const char* name;
    const char* className;
    const char* parent;
  } cases[] = {
      {"__pBot", "TPanel", "frmOption"},        {"pan2", "TPanel", "frmOption"},
      {"lblParams", "TLabel", "pan2"},          {"Label1", "TLabel", "pan2"},
      {"spMinInt", "TSpinEdit", "pan2"},        {"pan0", "TPanel", "frmOption"},
      {"Label4", "TLabel", "pan0"},             {"spLocalAddress", "TSpinEdit", "pan0"},
      {"pan1", "TPanel", "frmOption"},          {"tmpMenu", "TPopupMenu", "frmOption"},
  };
  // Find locates the parent anywhere in the tree, but the child is looked for only in the parent's
  // own children. This checks the exact nesting, not just that the component exists somewhere.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parent names frmOption, pan2 and pan0 are themselves checked as found before their
    // children are searched.
    const FormObject* parent = form.Find(c.parent);
    ASSERT_NE(parent, nullptr);
    const FormObject* child = nullptr;
    for (const FormObject& o : parent->children)
      if (o.name == c.name) child = &o;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->className, c.className);
  }
}

TEST(OptionsForm, SettingsAndCaptions) {
  const FormObject form = OptionsForm();
  struct Case {
    const char* component;
    const char* prop;
    const char* value;
  } cases[] = {
      {"frmOption", "Width", "481"},
      {"frmOption", "Height", "435"},
      {"frmOption", "HelpContext", "1"},
      {"frmOption", "BorderIcons", "[biSystemMenu, biMaximize, biHelp]"},
      {"frmOption", "BorderWidth", "2"},
      {"frmOption", "Constraints.MinWidth", "320"},
      {"frmOption", "Constraints.MinHeight", "250"},
      {"frmOption", "KeyPreview", "True"},
      {"frmOption", "Scaled", "False"},
      {"frmOption", "OnCreate", "FormCreate"},
      {"frmOption", "OnDestroy", "FormDestroy"},
      {"__pBot", "Align", "alBottom"},
      {"__pBot", "Height", "45"},
      {"__pBot", "Hint", "OkCancel"},
      {"__pBot", "HelpContext", "1"},
      {"pan2", "Align", "alBottom"},
      {"pan2", "Height", "29"},
      {"lblParams", "Visible", "False"},
      {"Label1", "Caption", "Minimal interval between data packets (ms)"},
      {"Label1", "WordWrap", "True"},
      {"spMinInt", "MinValue", "0"},
      {"spMinInt", "MaxValue", "65535"},
      {"spMinInt", "Value", "0"},
      {"pan0", "Align", "alTop"},
      {"pan0", "Height", "33"},
      {"Label4", "Caption", "Source address"},
      {"spLocalAddress", "MinValue", "0"},
      {"spLocalAddress", "MaxValue", "65535"},
      {"spLocalAddress", "Value", "1"},
      {"pan1", "Align", "alClient"},
  };
  // The values are compared in the form ValueText gives them: integers in decimal, identifiers
  // such as True or alBottom as written, and sets in brackets. A dotted name such as
  // "Constraints.MinWidth" is one property key as the stream stores it.
  for (const Case& c : cases) {
    const FormObject* o = form.Find(c.component);
    ASSERT_NE(o, nullptr) << c.component;
    EXPECT_EQ(o->Prop(c.prop), c.value) << c.component << "." << c.prop;
  }
  // The caption's wording is not fixed here, only that the stream sets one.
  EXPECT_FALSE(form.Prop("Caption").empty());  // the window title

  // pan2 sits right above __pBot at the bottom.
  const FormObject& pan2 = *form.Find("pan2");
  // The bottom edge of pan2 must meet the top of __pBot. For instance, pan2 at Top 361 with Height
  // 29 puts __pBot at Top 390.
  EXPECT_EQ(std::stoi(pan2.Prop("Top")) + std::stoi(pan2.Prop("Height")), std::stoi(form.Find("__pBot")->Prop("Top")));
}

TEST(OptionsForm, MenuItemsCarryTheTreeTexts) {
  // The items are listed in stream order. Comparing whole vectors catches an added, missing or
  // reordered item as well as a changed caption.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MsgSendReq", "Send requests, otherwise parse response only"},
      {"MsgDevAddr", "Target address"},
      {"MsgFunc", "Memory"},
      {"MemoryTypeList", ""},
      {"MsgDataAddress", "Read mode (qualifier code)"},
      {"MsgAddrAll", "Read all (QC: 6)"},
      {"MsgAddrRange", "Read range by start/end indices (QC: 0-2)"},
      {"MsgAddrAbsolute", "Read range by virtual address (QC: 3-5)"},
      {"MsgAddrQuantity", "Read range from 0 to N (QC: 7-9)"},
      {"MsgAddrByIndex", "Read several values by index (QC: 7-9)"},
      {"MsgNames", "Response item names (separated by comma)"},
      {"MsgReqTimeout", "Request timeout (ms)"},
      {"MsgReqMethod", "Request method"},
      {"MsgMOnce", "Once, on the program startup"},
      {"MsgPolling", "Polling"},
      {"MsgPollInt", "Interval"},
      {"MsgPollUnits", "Interval units"},
      {"TxtMillisecond", "Millisecond"},
      {"TxtSecond", "Second"},
      {"TxtMinute", "Minute"},
      {"TxtHour", "Hour"},
      {"MsgReq", "Request"},
      {"PollUnitList", ""},
      {"MsgIndex", "Start index"},
      {"MsgEndIndex", "End index"},
      {"MsgQuantity", "Quantity"},
      {"MsgIndexes", "Indexes (separated by comma)"},
      {"DataTypeList", ""},
      {"MsgDec", "Decimal"},
      {"MsgF32", "Single precision float"},
      {"MsgF64", "Double precision float"},
      {"MsgS", "String (zero ended)"},
      {"MsgBIT", "Bit (coil status)"},
      {"MsgD8", "8 bit"},
      {"MsgD16", "16 bit"},
      {"MsgD32", "32 bit"},
      {"MsgD64", "64 bit"},
      {"MsgResponseItems", "Response items"},
      {"MsgResponseItem", "Response item"},
      {"MsgName", "Name"},
      {"MsgOffset", "Offset"},
      {"MsgCount", "Count"},
      {"MsgAppendCnt", "Append counter to name"},
      {"MsgZeroBaseCnt", "Zero based counter"},
      {"MsgDataType", "Data type"},
      {"MsgLE", "Little endian, otherwise Big endian (numbers only)"},
      {"MsgUnsigned", "Unsigned, otherwise Signed (decimal numbers only)"},
      {"MsgSwapped", "Swapped (most significant register first) (32 and 64 bit numbers only)"},
      {"MsgScale", "Scale (numbers only)"},
      {"MsgDefault", "Default value"},
      {"MsgMaster", "What the master does on its own"},
      {"MsgClearRestart", "Clear the restart bit, then poll everything"},
      {"MsgTimeSync", "Time synchronisation"},
      {"MsgEventsOnIin", "Read events when the outstation announces them"},
      {"MsgIntegrity", "Poll everything at start-up and after an event buffer overflow"},
      {"MsgUnsolicitedClasses", "Unsolicited reporting of classes (separated by comma)"},
      {"TimeSyncList", ""},
      {"TxtOff", "Off"},
      {"TxtNonLan", "Delay measurement (serial lines)"},
      {"TxtLan", "Recorded time (LAN)"},
  };
  // Empty captions belong to the list holders, such as MemoryTypeList, whose Caption the script
  // assigns at run time.
  const FormObject form = OptionsForm();
  const FormObject* menu = form.Find("tmpMenu");
  ASSERT_NE(menu, nullptr);
  std::vector<std::pair<std::string, std::string>> items;
  for (const FormObject& item : menu->children) {
    // Every direct child of tmpMenu must be a menu item, since the script looks the texts up by
    // item name.
    EXPECT_EQ(item.className, "TMenuItem") << item.name;
    items.emplace_back(item.name, item.Prop("Caption"));
  }
  EXPECT_EQ(items, expected);
  // The Tag value is checked exactly as the stream stores it.
  EXPECT_EQ(form.Find("PollUnitList")->Prop("Tag"), "9999");
}

}  // namespace
}  // namespace zym::test
