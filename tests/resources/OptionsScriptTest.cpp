// The options form's script as the host receives it, evaluated against the
// compiled form: the texts it hands to the host's tree and lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "FormTree.h"
#include "ScriptEval.h"
#include "classes/Resources.h"
#include "classes/SameText.h"
#include "dnp3/config/RequestConfig.h"

namespace zym::test {
namespace {

// CRLF is both what the evaluator joins script lines with and what NewRequestText splits the
// schema on, so the two must stay the same.
const std::string kLineEnding = "\r\n";

// A missing attribute reads as empty text, so a comparison fails instead of dereferencing null.
std::string Attr(TXmlElement e, const char* name) {
  const std::string* value = e.Attribute(name);
  return value ? *value : std::string();
}

bool IsIdent(TXmlElement e, const std::string& name) { return e.Name() == "ident" && Attr(e, "name") == name; }

class OptionsScript : public ::testing::Test {
 protected:
  // Members are built in their declaration order, form_, xml_, tree_, eval_. tree_ parses xml_ and
  // eval_ uses tree_ and form_, so reordering the member declarations would hand them unbuilt
  // objects.
  OptionsScript()
      : form_(ReadFormTree(LoadResource("TFRMOPTION"))),
        xml_(Gunzip(LoadResource("FORM_DATA"))),
        tree_(TXmlTree::Parse(xml_)),
        eval_(tree_, form_, kLineEnding) {}

  // The arguments of the call of the named routine (the callee an identifier).
  std::vector<TXmlElement> CallArguments(const std::string& callee) const {
    // The first matching call in document order wins. Its first child is the callee and the rest
    // are the arguments. When no call matches, the empty result makes the callers' size checks
    // fail as well.
    for (const TXmlElement& e : AllElements(tree_.Document())) {
      std::vector<TXmlElement> parts = e.Children();
      if (e.Name() == "call" && !parts.empty() && IsIdent(parts[0], callee)) {
        parts.erase(parts.begin());
        return parts;
      }
    }
    ADD_FAILURE() << "no call of " << callee;
    return {};
  }
  // The value assigned to component.property.
  TXmlElement AssignedTo(const std::string& component, const std::string& property) const {
    for (const TXmlElement& e : AllElements(tree_.Document())) {
      if (e.Name() != "assign") continue;
      // An assign element holds the target first and the value second. Only a target of the form
      // component.property counts, with the component as the member's first child.
      const std::vector<TXmlElement> sides = e.Children();
      if (sides[0].Name() == "member" && Attr(sides[0], "name") == property &&
          IsIdent(sides[0].Children().at(0), component))
        return sides[1];
    }
    ADD_FAILURE() << "no assignment to " << component << "." << property;
    return {};
  }
  std::string SchemaText() {
    const std::vector<TXmlElement> args = CallArguments("CreateVirtualParamTreeview");
    // The fourth argument is the schema text. A different argument count gives an empty schema, so
    // the comparison fails instead of indexing out of range.
    return args.size() == 4 ? eval_.Eval(args[3]) : std::string();
  }

  FormObject form_;
  std::string xml_;
  TXmlTree tree_;
  ScriptEvaluator eval_;
};

TEST_F(OptionsScript, IsAnXmlSyntaxTreeWithTheFourHandlers) {
  // rfind from position 0 tests only whether the text starts with the XML declaration.
  EXPECT_EQ(xml_.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  const std::vector<TXmlElement> top = tree_.Document().Children();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].Name(), "script");
  for (const char* handler : {"FormCreate", "btnOKClick", "btnCancelClick", "FormDestroy"}) {
    SCOPED_TRACE(handler);
    // Declaration gives a false element when the name is not declared. A handler's first child is
    // its Sender parameter and its last child its block.
    const TXmlElement p = eval_.Declaration(handler);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Name(), "procedure");
    const std::vector<TXmlElement> parts = p.Children();
    EXPECT_EQ(Attr(parts.front(), "name"), "Sender");
    EXPECT_EQ(parts.back().Name(), "block");
  }
  // The form names the handlers the script declares.
  EXPECT_TRUE(eval_.Declaration(form_.Prop("OnCreate")));
  EXPECT_TRUE(eval_.Declaration(form_.Prop("OnDestroy")));
  // A constant's first child is its value. These two separators are the "||" between list entries
  // and the "==" between text and value in the list captions tested below.
  EXPECT_EQ(eval_.Eval(eval_.Declaration("PARAM_OPTION_LIST_SEP").Children().at(0)), "||");
  EXPECT_EQ(eval_.Eval(eval_.Declaration("PARAM_OPTION_VALUE_SEP").Children().at(0)), "==");
}

TEST_F(OptionsScript, TreeIsCreatedInPan1WithItsOptions) {
  const std::vector<TXmlElement> args = CallArguments("CreateVirtualParamTreeview");
  ASSERT_EQ(args.size(), 4u);
  // The tree is owned by the form and placed in pan1. The third argument is a '~'-separated
  // options string.
  EXPECT_TRUE(IsIdent(args[0], "frmOption"));
  EXPECT_TRUE(IsIdent(args[1], "pan1"));
  EXPECT_EQ(eval_.Eval(args[2]), "propTree~Requests queue~RootNodeName,MODBUSRTUQUERY,Panel,OpenSave");
}

// depth, name, caption item, type and flags, parameter, default
struct SchemaRow {
  // depth is how many leading blanks the line has in the schema text.
  int depth;
  const char *name, *caption, *type, *param, *def;
};
const SchemaRow kSchema[] = {
    {0, "Master", "MsgMaster", "dtCategory,Optional", "F0F0F0,000000", ""},
    {1, "ClearRestart", "MsgClearRestart", "dtCheckbox", "", "0"},
    {1, "TimeSync", "MsgTimeSync", "dtComboDropDownValuesList", "@TimeSyncList", "off"},
    {1, "EventsOnIin", "MsgEventsOnIin", "dtCheckbox", "", "0"},
    {1, "Integrity", "MsgIntegrity", "dtCheckbox", "", "0"},
    {1, "UnsolicitedClasses", "MsgUnsolicitedClasses", "dtValidChars", "123,", ""},
    {0, "Request", "MsgReq", "dtCategory,Editable", "", ""},
    {1, "Enabled", "MsgSendReq", "dtCheckbox", "", "2"},
    {1, "Address", "MsgDevAddr", "dtInteger", "0,65535", "2"},
    {1, "Memory", "MsgFunc", "dtComboDropDownValuesList", "@MemoryTypeList", "0101"},
    {1, "AddrType", "MsgDataAddress", "dtCategory", "", ""},
    {2, "Addr1", "MsgAddrAll", "dtCheckbox,RadioButton", "", "2"},
    {2, "Addr2", "MsgAddrRange", "dtCheckbox,RadioButton", "", "0"},
    {3, "Start", "MsgIndex", "dtInteger", "0,65535", "0"},
    {3, "End", "MsgEndIndex", "dtInteger", "0,65535", "1"},
    {2, "Addr3", "MsgAddrAbsolute", "dtCheckbox,RadioButton", "", "0"},
    {3, "Start", "MsgIndex", "dtInteger", "0,65535", "0"},
    {3, "End", "MsgEndIndex", "dtInteger", "0,65535", "1"},
    {2, "Addr4", "MsgAddrQuantity", "dtCheckbox,RadioButton", "", "0"},
    {3, "Start", "MsgQuantity", "dtInteger", "0,65535", "1"},
    {2, "Addr5", "MsgAddrByIndex", "dtCheckbox,RadioButton", "", "0"},
    {3, "Start", "MsgIndexes", "dtValidChars", "0123456789,", "0,1"},
    {1, "Timeout", "MsgReqTimeout", "dtInteger", "1,65535", "10000"},
    {1, "RequestMethod", "MsgReqMethod", "dtCategory", "", ""},
    {2, "MethodOnce", "MsgMOnce", "dtCheckbox,RadioButton", "", "2"},
    {2, "MethodPoll", "MsgPolling", "dtCheckbox,RadioButton", "", "0"},
    {3, "PollInterval", "MsgPollInt", "dtInteger", "1,655350", "1000"},
    {3, "PollUnits", "MsgPollUnits", "dtComboDropDownValuesList", "@PollUnitList", "MS"},
    {1, "Names", "MsgNames", "dtString", "", ""},
    {1, "Response", "MsgResponseItems", "dtCategory,Optional", "F0F0F0,000000", ""},
    {2, "Item", "MsgResponseItem", "dtCategory,Editable,Repeatable", "F0F0F0,000000", ""},
    {3, "Name", "MsgName", "dtUpperCase", "", "ITEM"},
    {3, "Offset", "MsgOffset", "dtInteger", "-1,65535", "-1"},
    {3, "Count", "MsgCount", "dtInteger", "1,65535", "1"},
    {3, "AppendCnt", "MsgAppendCnt", "dtCheckbox", "", "2"},
    {4, "ZeroBaseCnt", "MsgZeroBaseCnt", "dtCheckbox", "", "0"},
    {3, "DataType", "MsgDataType", "dtComboDropDownValuesList", "@DataTypeList", "D8"},
    {3, "LE", "MsgLE", "dtCheckbox", "", "0"},
    {3, "Unsigned", "MsgUnsigned", "dtCheckbox", "", "2"},
    {3, "Swapped", "MsgSwapped", "dtCheckbox", "", "2"},
    {3, "Default", "MsgDefault", "dtString", "", "0"},
    {3, "Scale", "MsgScale", "dtExtended", "", "1"},
};

// A schema line: depth blanks, the five fields, trailing empty ones left out.
std::string SchemaLine(const SchemaRow& r) {
  // The caption is written as "@" plus the menu item name. Only trailing empty fields go, so "
  // Enabled~@MsgSendReq~dtCheckbox~~2" keeps its empty parameter, while " AddrType" ends at
  // "~dtCategory".
  std::string line = std::string(r.depth, ' ') + r.name + "~@" + r.caption + "~" + r.type + "~" + r.param + "~" + r.def;
  while (line.back() == '~') line.pop_back();
  return line;
}

TEST_F(OptionsScript, SchemaTextIsTheRequestTree) {
  std::string expected;
  // The lines are joined with CRLF, and no line ending follows the last line.
  for (const SchemaRow& r : kSchema) expected += (expected.empty() ? "" : kLineEnding) + SchemaLine(r);
  const std::string schema = SchemaText();
  EXPECT_EQ(schema, expected);
  // Enabled is found between two line endings with its empty fourth field in place, so neither an
  // end trim nor the joining lost it.
  EXPECT_NE(schema.find(kLineEnding + " Enabled~@MsgSendReq~dtCheckbox~~2" + kLineEnding), std::string::npos);
  // Every caption names an item of tmpMenu.
  const FormObject* menu = form_.Find("tmpMenu");
  // Each "@caption" must resolve to a tmpMenu item, or the tree would show no text for that node.
  for (const SchemaRow& r : kSchema) {
    const auto named = [&](const FormObject& item) { return item.name == r.caption; };
    EXPECT_TRUE(std::any_of(menu->children.begin(), menu->children.end(), named)) << r.caption;
  }
}

TEST_F(OptionsScript, ListsAreBuiltFromTheMenuCaptions) {
  // Each entry is the caption of a menu item, "==" and the value stored. The data type texts join
  // two captions, MsgDec's "Decimal" and MsgD8's "8 bit", into "Decimal, 8 bit".
  EXPECT_EQ(eval_.Eval(AssignedTo("PollUnitList", "Caption")),
            "Millisecond==MS||Second==S||Minute==M||Hour==H");
  EXPECT_EQ(eval_.Eval(AssignedTo("TimeSyncList", "Caption")),
            "Off==off||Delay measurement (serial lines)==non-LAN||Recorded time (LAN)==LAN");
  EXPECT_EQ(eval_.Eval(AssignedTo("DataTypeList", "Caption")),
            "Decimal, 8 bit==D8||Decimal, 16 bit==D16||Decimal, 32 bit==D32||Decimal, 64 bit==D64||"
            "Single precision float, 32 bit==F32||Double precision float, 64 bit==F64||"
            "String (zero ended)==S||Bit (coil status)==BIT");
  // The memory list is the module's answer to GetMemoryTypeList, put into
  // the caption only when the module answered.
  const std::vector<TXmlElement> event = [&] {
    // The callee of CallEvent is a member, so its parts are the callee and three arguments.
    // event[1] is the event name and event[3] the variable that receives the answer.
    for (const TXmlElement& e : AllElements(tree_.Document())) {
      const std::vector<TXmlElement> parts = e.Children();
      if (e.Name() == "call" && parts[0].Name() == "member" && Attr(parts[0], "name") == "CallEvent") return parts;
    }
    return std::vector<TXmlElement>{};
  }();
  ASSERT_EQ(event.size(), 4u);
  EXPECT_EQ(eval_.Eval(event[1]), "GetMemoryTypeList");
  const TXmlElement answer = AssignedTo("MemoryTypeList", "Caption");
  // The caption must be assigned from that same variable, so the list shows exactly what the
  // module answered.
  EXPECT_TRUE(IsIdent(answer, Attr(event[3], "name")));
}

TEST_F(OptionsScript, ButtonsGetTheirHandlers) {
  // A button counts as wired when an OnClick assignment mentions the button's name as a string
  // literal in its target and assigns "@handler" to it.
  for (const auto& [button, handler] : {std::pair{"btnOK", "btnOKClick"}, std::pair{"btnCancel", "btnCancelClick"}}) {
    bool attached = false;
    for (const TXmlElement& e : AllElements(tree_.Document())) {
      if (e.Name() != "assign") continue;
      const std::vector<TXmlElement> sides = e.Children();
      if (sides[0].Name() != "member" || Attr(sides[0], "name") != "OnClick") continue;
      const std::vector<TXmlElement> found = AllElements(sides[0]);
      const bool forButton = std::any_of(found.begin(), found.end(), [&](TXmlElement s) {
        return s.Name() == "string" && Attr(s, "value") == button;
      });
      // |= keeps the result true once any one assignment matches.
      attached |= forButton && sides[1].Name() == "unary" && Attr(sides[1], "op") == "@" &&
                  IsIdent(sides[1].Children().at(0), handler);
    }
    EXPECT_TRUE(attached) << button;
  }
  // OK stores the tree's text in lblParams; Cancel never touches it.
  const std::vector<TXmlElement> cancel = AllElements(eval_.Declaration("btnCancelClick"));
  EXPECT_FALSE(std::any_of(cancel.begin(), cancel.end(), [](TXmlElement e) { return IsIdent(e, "lblParams"); }));
  const std::vector<TXmlElement> ok = AllElements(eval_.Declaration("btnOKClick"));
  EXPECT_TRUE(std::any_of(ok.begin(), ok.end(), [](TXmlElement e) { return IsIdent(e, "lblParams"); }));
}

// The configuration text the tree writes for a new request: every node with
// its default, check boxes as their "check" attribute.
std::string NewRequestText(const std::string& schema, const std::string& lineEnding) {
  struct Node {
    int depth;
    std::string name, type, def;
  };
  std::vector<Node> nodes;
  // start <= size lets the last line, which has no line ending, be read. After that line start
  // passes size and the loop ends.
  for (size_t start = 0; start <= schema.size();) {
    size_t end = schema.find(lineEnding, start);
    if (end == std::string::npos) end = schema.size();
    const std::string line = schema.substr(start, end - start);
    start = end + lineEnding.size();
    // The leading blanks give the depth, and the fields start right after them.
    Node n{static_cast<int>(line.find_first_not_of(' ')), "", "", ""};
    std::vector<std::string> fields;
    // f <= size keeps an empty field after a final '~', and min turns a missing '~' into the end
    // of the line.
    for (size_t f = n.depth, t; f <= line.size(); f = t + 1) {
      t = std::min(line.find('~', f), line.size());
      fields.push_back(line.substr(f, t - f));
    }
    // Padding to five makes the trimmed trailing fields read as empty, so a category row gets an
    // empty default.
    fields.resize(5);
    n.name = fields[0];
    n.type = fields[2];
    n.def = fields[4];
    nodes.push_back(n);
  }
  std::string xml = "<MODBUSRTUQUERY>";
  std::vector<std::string> open;
  for (const Node& n : nodes) {
    // Elements are closed until only depth ones stay open. For example, with Request, AddrType,
    // Addr2 and Start open, "   End" at depth 3 closes only Start.
    while (static_cast<int>(open.size()) > n.depth) {
      xml += "</" + open.back() + ">";
      open.pop_back();
    }
    xml += "<" + n.name;
    // A check box writes its default as the check attribute and no text, a category writes
    // neither, and any other node writes its default as text. For example, " Enabled" becomes
    // <Enabled check="2"> and " Address" becomes <Address>2</Address>.
    if (n.type.rfind("dtCheckbox", 0) == 0) xml += " check=\"" + n.def + "\"";
    xml += ">";
    if (n.type.rfind("dtCategory", 0) != 0 && n.type.rfind("dtCheckbox", 0) != 0) xml += n.def;
    open.push_back(n.name);
  }
  while (!open.empty()) {
    xml += "</" + open.back() + ">";
    open.pop_back();
  }
  return xml + "</MODBUSRTUQUERY>";
}

TEST_F(OptionsScript, SchemaDefaultsAreTheRequestReadersDefaults) {
  // Any complaint from the reader becomes a test failure instead of being dropped.
  const auto fail = [](const std::string& message) { ADD_FAILURE() << message; };
  const std::string text = NewRequestText(SchemaText(), kLineEnding);
  const TRequestList fromTree = ParseRequestConfig(text, fail);
  // An empty <Request/> gives the reader's own defaults, which the tree's defaults must equal
  // field by field.
  const TRequestList fromReader = ParseRequestConfig("<MODBUSRTUQUERY><Request/></MODBUSRTUQUERY>", fail);
  ASSERT_EQ(fromTree.size(), 1u) << text;
  ASSERT_EQ(fromReader.size(), 1u);
  const TRequestItem& t = *fromTree[0];
  const TRequestItem& r = *fromReader[0];
  EXPECT_TRUE(t.Enabled);
  EXPECT_EQ(t.Params.Address, 2);
  // The default text "0101" comes out as the value 0x0101.
  EXPECT_EQ(t.Params.Memory, 0x0101);
  // Addr1 is the radio button checked by default (check "2"), so the qualifier is the read-all
  // one.
  EXPECT_EQ(t.Params.Qualifier, kQualifierAll);
  EXPECT_EQ(t.Timeout, 10000u);
  // MethodOnce is checked and MethodPoll is not, so polling is off while PollInterval still takes
  // its default of 1000.
  EXPECT_FALSE(t.MethodPoll);
  EXPECT_EQ(t.PollInterval, 1000u);
  EXPECT_EQ(t.Enabled, r.Enabled);
  EXPECT_EQ(t.Caption, r.Caption);
  EXPECT_EQ(t.Params.Address, r.Params.Address);
  EXPECT_EQ(t.Params.Memory, r.Params.Memory);
  EXPECT_EQ(t.Params.Qualifier, r.Params.Qualifier);
  EXPECT_EQ(t.Params.Start, r.Params.Start);
  EXPECT_EQ(t.Params.End, r.Params.End);
  EXPECT_EQ(t.Params.Indexes, r.Params.Indexes);
  EXPECT_EQ(t.Params.Names, r.Params.Names);
  EXPECT_EQ(t.Timeout, r.Timeout);
  EXPECT_EQ(t.MethodPoll, r.MethodPoll);
  EXPECT_EQ(t.PollInterval, r.PollInterval);
}

}  // namespace
}  // namespace zym::test
