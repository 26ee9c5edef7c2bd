{ Script of the options form frmOption (TfrmOption.dfm). The host's form
  engine runs it; the build turns it into the syntax tree the engine is
  given (tools/scriptc). The host supplies CreateVirtualParamTreeview,
  InitPluginConfigForm, LoadPluginConfigForm, FreeVirtualParamTreeview and
  LineEnding; the form's owner is the DNP3 module, whose CallEvent answers
  "GetMemoryTypeList".

  The property tree edits the request list: its schema has one line per
  node, the node's depth in leading blanks, then name ~ caption ~ type and
  flags ~ parameter ~ default. A caption is "@" and the name of an item of
  tmpMenu, whose caption the tree shows. }

const
  // Drop-down lists: entries separated by PARAM_OPTION_LIST_SEP, each a
  // display text, PARAM_OPTION_VALUE_SEP and the stored value.
  PARAM_OPTION_LIST_SEP = '||';
  PARAM_OPTION_VALUE_SEP = '==';
  // The tree's name and caption, then its options: the root element of the
  // text it writes, a tool panel, open and save buttons.
  TREE_OPTIONS = 'propTree~Requests queue' + '~RootNodeName,MODBUSRTUQUERY,Panel,OpenSave';

var
  Module: TObject;
  Tree: TObject;

{ The tree schema. Check box defaults are 2 for ticked and 0 for not
  ticked; categories carry their two colours as the parameter. }
function SchemaText: string;
begin
  // What the master does on its own, once for the whole list (the request
  // reader takes the Master element for no request).
  Result := 'Master~@' + MsgMaster.Name + '~dtCategory,Optional~F0F0F0,000000';
  Result := Result + LineEnding + ' ClearRestart~@' + MsgClearRestart.Name + '~dtCheckbox~~0';
  Result := Result + LineEnding + ' TimeSync~@' + MsgTimeSync.Name + '~dtComboDropDownValuesList~@' + TimeSyncList.Name + '~off';
  Result := Result + LineEnding + ' EventsOnIin~@' + MsgEventsOnIin.Name + '~dtCheckbox~~0';
  Result := Result + LineEnding + ' Integrity~@' + MsgIntegrity.Name + '~dtCheckbox~~0';
  Result := Result + LineEnding + ' UnsolicitedClasses~@' + MsgUnsolicitedClasses.Name + '~dtValidChars~123,';
  Result := Result + LineEnding + 'Request~@' + MsgReq.Name + '~dtCategory,Editable';
  Result := Result + LineEnding + ' Enabled~@' + MsgSendReq.Name + '~dtCheckbox~~2';
  Result := Result + LineEnding + ' Address~@' + MsgDevAddr.Name + '~dtInteger~0,65535~2';
  Result := Result + LineEnding + ' Memory~@' + MsgFunc.Name + '~dtComboDropDownValuesList~@' + MemoryTypeList.Name + '~0101';
  Result := Result + LineEnding + ' AddrType~@' + MsgDataAddress.Name + '~dtCategory';
  Result := Result + LineEnding + '  Addr1~@' + MsgAddrAll.Name + '~dtCheckbox,RadioButton~~2';
  Result := Result + LineEnding + '  Addr2~@' + MsgAddrRange.Name + '~dtCheckbox,RadioButton~~0';
  Result := Result + LineEnding + '   Start~@' + MsgIndex.Name + '~dtInteger~0,65535~0';
  Result := Result + LineEnding + '   End~@' + MsgEndIndex.Name + '~dtInteger~0,65535~1';
  Result := Result + LineEnding + '  Addr3~@' + MsgAddrAbsolute.Name + '~dtCheckbox,RadioButton~~0';
  Result := Result + LineEnding + '   Start~@' + MsgIndex.Name + '~dtInteger~0,65535~0';
  Result := Result + LineEnding + '   End~@' + MsgEndIndex.Name + '~dtInteger~0,65535~1';
  Result := Result + LineEnding + '  Addr4~@' + MsgAddrQuantity.Name + '~dtCheckbox,RadioButton~~0';
  Result := Result + LineEnding + '   Start~@' + MsgQuantity.Name + '~dtInteger~0,65535~1';
  Result := Result + LineEnding + '  Addr5~@' + MsgAddrByIndex.Name + '~dtCheckbox,RadioButton~~0';
  Result := Result + LineEnding + '   Start~@' + MsgIndexes.Name + '~dtValidChars~0123456789,~0,1';
  Result := Result + LineEnding + ' Timeout~@' + MsgReqTimeout.Name + '~dtInteger~1,65535~10000';
  Result := Result + LineEnding + ' RequestMethod~@' + MsgReqMethod.Name + '~dtCategory';
  Result := Result + LineEnding + '  MethodOnce~@' + MsgMOnce.Name + '~dtCheckbox,RadioButton~~2';
  Result := Result + LineEnding + '  MethodPoll~@' + MsgPolling.Name + '~dtCheckbox,RadioButton~~0';
  // The poll interval counts in its units, so it reaches beyond 65535.
  Result := Result + LineEnding + '   PollInterval~@' + MsgPollInt.Name + '~dtInteger~1,655350~1000';
  Result := Result + LineEnding + '   PollUnits~@' + MsgPollUnits.Name + '~dtComboDropDownValuesList~@' + PollUnitList.Name + '~MS';
  Result := Result + LineEnding + ' Names~@' + MsgNames.Name + '~dtString';
  // Response items are edited and stored with the request; the module does
  // not read them.
  Result := Result + LineEnding + ' Response~@' + MsgResponseItems.Name + '~dtCategory,Optional~F0F0F0,000000';
  Result := Result + LineEnding + '  Item~@' + MsgResponseItem.Name + '~dtCategory,Editable,Repeatable~F0F0F0,000000';
  Result := Result + LineEnding + '   Name~@' + MsgName.Name + '~dtUpperCase~~ITEM';
  Result := Result + LineEnding + '   Offset~@' + MsgOffset.Name + '~dtInteger~-1,65535~-1';
  Result := Result + LineEnding + '   Count~@' + MsgCount.Name + '~dtInteger~1,65535~1';
  Result := Result + LineEnding + '   AppendCnt~@' + MsgAppendCnt.Name + '~dtCheckbox~~2';
  Result := Result + LineEnding + '    ZeroBaseCnt~@' + MsgZeroBaseCnt.Name + '~dtCheckbox~~0';
  Result := Result + LineEnding + '   DataType~@' + MsgDataType.Name + '~dtComboDropDownValuesList~@' + DataTypeList.Name + '~D8';
  Result := Result + LineEnding + '   LE~@' + MsgLE.Name + '~dtCheckbox~~0';
  Result := Result + LineEnding + '   Unsigned~@' + MsgUnsigned.Name + '~dtCheckbox~~2';
  Result := Result + LineEnding + '   Swapped~@' + MsgSwapped.Name + '~dtCheckbox~~2';
  Result := Result + LineEnding + '   Default~@' + MsgDefault.Name + '~dtString~~0';
  Result := Result + LineEnding + '   Scale~@' + MsgScale.Name + '~dtExtended~~1';
end;

{ Units of the poll interval, stored as the request reader converts them. }
function PollUnitListText: string;
begin
  Result := TxtMillisecond.Caption + PARAM_OPTION_VALUE_SEP + 'MS';
  Result := Result + PARAM_OPTION_LIST_SEP + TxtSecond.Caption + PARAM_OPTION_VALUE_SEP + 'S';
  Result := Result + PARAM_OPTION_LIST_SEP + TxtMinute.Caption + PARAM_OPTION_VALUE_SEP + 'M';
  Result := Result + PARAM_OPTION_LIST_SEP + TxtHour.Caption + PARAM_OPTION_VALUE_SEP + 'H';
end;

{ Ways of time synchronisation, stored as the request reader reads them. }
function TimeSyncListText: string;
begin
  Result := TxtOff.Caption + PARAM_OPTION_VALUE_SEP + 'off';
  Result := Result + PARAM_OPTION_LIST_SEP + TxtNonLan.Caption + PARAM_OPTION_VALUE_SEP + 'non-LAN';
  Result := Result + PARAM_OPTION_LIST_SEP + TxtLan.Caption + PARAM_OPTION_VALUE_SEP + 'LAN';
end;

{ Data types of a response item. }
function DataTypeListText: string;
begin
  Result := MsgDec.Caption + ', ' + MsgD8.Caption + PARAM_OPTION_VALUE_SEP + 'D8';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgDec.Caption + ', ' + MsgD16.Caption + PARAM_OPTION_VALUE_SEP + 'D16';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgDec.Caption + ', ' + MsgD32.Caption + PARAM_OPTION_VALUE_SEP + 'D32';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgDec.Caption + ', ' + MsgD64.Caption + PARAM_OPTION_VALUE_SEP + 'D64';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgF32.Caption + ', ' + MsgD32.Caption + PARAM_OPTION_VALUE_SEP + 'F32';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgF64.Caption + ', ' + MsgD64.Caption + PARAM_OPTION_VALUE_SEP + 'F64';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgS.Caption + PARAM_OPTION_VALUE_SEP + 'S';
  Result := Result + PARAM_OPTION_LIST_SEP + MsgBIT.Caption + PARAM_OPTION_VALUE_SEP + 'BIT';
end;

{ With a sender the form is shown to the user: it gets the tree and the
  standard buttons. Without one it is created only to read or write the
  option values. }
procedure FormCreate(Sender: TObject);
var
  MemoryTypes: string;
begin
  Module := frmOption.Owner;
  Tree := nil;
  if Sender <> nil then
  begin
    Tree := CreateVirtualParamTreeview(frmOption, pan1, TREE_OPTIONS, SchemaText);
    Tree.HelpContext := 1;
    InitPluginConfigForm(frmOption, [ifoCloseForm, ifoStdControls]);
    // A module that does not answer leaves the memory list empty; the
    // form opens all the same.
    MemoryTypes := '';
    if Module.CallEvent('GetMemoryTypeList', [], MemoryTypes) then
      MemoryTypeList.Caption := MemoryTypes;
    PollUnitList.Caption := PollUnitListText;
    DataTypeList.Caption := DataTypeListText;
    TimeSyncList.Caption := TimeSyncListText;
    TButton(frmOption.FindComponent('btnOK')).OnClick := @btnOKClick;
    TButton(frmOption.FindComponent('btnCancel')).OnClick := @btnCancelClick;
  end
  else
    LoadPluginConfigForm(frmOption);
  if Tree <> nil then
    Tree.AsText := lblParams.Caption;
end;

{ The tree's text goes into lblParams, whose caption the host stores with
  the other option values ("Parser config"). }
procedure btnOKClick(Sender: TObject);
begin
  frmOption.Hide;
  lblParams.Caption := Tree.AsText;
end;

{ Cancel leaves lblParams, and so the stored request list, unchanged. }
procedure btnCancelClick(Sender: TObject);
begin
  Tree.CancelEdit;
  frmOption.Hide;
end;

procedure FormDestroy(Sender: TObject);
begin
  if Tree <> nil then
    FreeVirtualParamTreeview(Tree);
  Tree := nil;
end;
