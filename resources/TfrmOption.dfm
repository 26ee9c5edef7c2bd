// The options form of a DNP3 data source. The host builds it from this
// description and runs its script (TfrmOption.pas) in its form engine. The
// popup menu tmpMenu is never shown: its items carry the texts of the
// property tree and of its drop-down lists, so that translating the item
// captions translates the tree; the script fills the three list items.
object frmOption: TfrmOption
  Left = 0
  Top = 0
  Width = 481
  Height = 435
  HelpContext = 1
  BorderIcons = [biSystemMenu, biMaximize, biHelp]
  BorderWidth = 2
  Caption = 'DNP3 options'
  Constraints.MinHeight = 250
  Constraints.MinWidth = 320
  KeyPreview = True
  Scaled = False
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  object __pBot: TPanel
    Left = 0
    Top = 352
    Width = 469
    Height = 45
    HelpContext = 1
    Hint = 'OkCancel'
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 3
  end
  object pan2: TPanel
    Left = 0
    Top = 323
    Width = 469
    Height = 29
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 2
    object lblParams: TLabel
      Left = 8
      Top = 8
      Width = 3
      Height = 13
      Visible = False
    end
    object Label1: TLabel
      Left = 8
      Top = 8
      Width = 360
      Height = 13
      Caption = 'Minimal interval between data packets (ms)'
      WordWrap = True
    end
    object spMinInt: TSpinEdit
      Left = 384
      Top = 4
      Width = 80
      Height = 22
      Anchors = [akTop, akRight]
      MaxValue = 65535
      MinValue = 0
      TabOrder = 0
      Value = 0
    end
  end
  object pan0: TPanel
    Left = 0
    Top = 0
    Width = 469
    Height = 33
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object Label4: TLabel
      Left = 8
      Top = 10
      Width = 74
      Height = 13
      Caption = 'Source address'
    end
    object spLocalAddress: TSpinEdit
      Left = 384
      Top = 6
      Width = 80
      Height = 22
      Anchors = [akTop, akRight]
      MaxValue = 65535
      MinValue = 0
      TabOrder = 0
      Value = 1
    end
  end
  object pan1: TPanel
    Left = 0
    Top = 33
    Width = 469
    Height = 290
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 1
  end
  object tmpMenu: TPopupMenu
    Left = 16
    Top = 48
    object MsgSendReq: TMenuItem
      Caption = 'Send requests, otherwise parse response only'
    end
    object MsgDevAddr: TMenuItem
      Caption = 'Target address'
    end
    object MsgFunc: TMenuItem
      Caption = 'Memory'
    end
    object MemoryTypeList: TMenuItem
    end
    object MsgDataAddress: TMenuItem
      Caption = 'Read mode (qualifier code)'
    end
    object MsgAddrAll: TMenuItem
      Caption = 'Read all (QC: 6)'
    end
    object MsgAddrRange: TMenuItem
      Caption = 'Read range by start/end indices (QC: 0-2)'
    end
    object MsgAddrAbsolute: TMenuItem
      Caption = 'Read range by virtual address (QC: 3-5)'
    end
    object MsgAddrQuantity: TMenuItem
      Caption = 'Read range from 0 to N (QC: 7-9)'
    end
    object MsgAddrByIndex: TMenuItem
      Caption = 'Read several values by index (QC: 7-9)'
    end
    object MsgNames: TMenuItem
      Caption = 'Response item names (separated by comma)'
    end
    object MsgReqTimeout: TMenuItem
      Caption = 'Request timeout (ms)'
    end
    object MsgReqMethod: TMenuItem
      Caption = 'Request method'
    end
    object MsgMOnce: TMenuItem
      Caption = 'Once, on the program startup'
    end
    object MsgPolling: TMenuItem
      Caption = 'Polling'
    end
    object MsgPollInt: TMenuItem
      Caption = 'Interval'
    end
    object MsgPollUnits: TMenuItem
      Caption = 'Interval units'
    end
    object TxtMillisecond: TMenuItem
      Caption = 'Millisecond'
    end
    object TxtSecond: TMenuItem
      Caption = 'Second'
    end
    object TxtMinute: TMenuItem
      Caption = 'Minute'
    end
    object TxtHour: TMenuItem
      Caption = 'Hour'
    end
    object MsgReq: TMenuItem
      Caption = 'Request'
    end
    object PollUnitList: TMenuItem
      Tag = 9999
    end
    object MsgIndex: TMenuItem
      Caption = 'Start index'
    end
    object MsgEndIndex: TMenuItem
      Caption = 'End index'
    end
    object MsgQuantity: TMenuItem
      Caption = 'Quantity'
    end
    object MsgIndexes: TMenuItem
      Caption = 'Indexes (separated by comma)'
    end
    object DataTypeList: TMenuItem
    end
    object MsgDec: TMenuItem
      Caption = 'Decimal'
    end
    object MsgF32: TMenuItem
      Caption = 'Single precision float'
    end
    object MsgF64: TMenuItem
      Caption = 'Double precision float'
    end
    object MsgS: TMenuItem
      Caption = 'String (zero ended)'
    end
    object MsgBIT: TMenuItem
      Caption = 'Bit (coil status)'
    end
    object MsgD8: TMenuItem
      Caption = '8 bit'
    end
    object MsgD16: TMenuItem
      Caption = '16 bit'
    end
    object MsgD32: TMenuItem
      Caption = '32 bit'
    end
    object MsgD64: TMenuItem
      Caption = '64 bit'
    end
    object MsgResponseItems: TMenuItem
      Caption = 'Response items'
    end
    object MsgResponseItem: TMenuItem
      Caption = 'Response item'
    end
    object MsgName: TMenuItem
      Caption = 'Name'
    end
    object MsgOffset: TMenuItem
      Caption = 'Offset'
    end
    object MsgCount: TMenuItem
      Caption = 'Count'
    end
    object MsgAppendCnt: TMenuItem
      Caption = 'Append counter to name'
    end
    object MsgZeroBaseCnt: TMenuItem
      Caption = 'Zero based counter'
    end
    object MsgDataType: TMenuItem
      Caption = 'Data type'
    end
    object MsgLE: TMenuItem
      Caption = 'Little endian, otherwise Big endian (numbers only)'
    end
    object MsgUnsigned: TMenuItem
      Caption = 'Unsigned, otherwise Signed (decimal numbers only)'
    end
    object MsgSwapped: TMenuItem
      Caption = 'Swapped (most significant register first) (32 and 64 bit numbers only)'
    end
    object MsgScale: TMenuItem
      Caption = 'Scale (numbers only)'
    end
    object MsgDefault: TMenuItem
      Caption = 'Default value'
    end
    object MsgMaster: TMenuItem
      Caption = 'What the master does on its own'
    end
    object MsgClearRestart: TMenuItem
      Caption = 'Clear the restart bit, then poll everything'
    end
    object MsgTimeSync: TMenuItem
      Caption = 'Time synchronisation'
    end
    object MsgEventsOnIin: TMenuItem
      Caption = 'Read events when the outstation announces them'
    end
    object MsgIntegrity: TMenuItem
      Caption = 'Poll everything at start-up and after an event buffer overflow'
    end
    object MsgUnsolicitedClasses: TMenuItem
      Caption = 'Unsolicited reporting of classes (separated by comma)'
    end
    object TimeSyncList: TMenuItem
    end
    object TxtOff: TMenuItem
      Caption = 'Off'
    end
    object TxtNonLan: TMenuItem
      Caption = 'Delay measurement (serial lines)'
    end
    object TxtLan: TMenuItem
      Caption = 'Recorded time (LAN)'
    end
  end
end
