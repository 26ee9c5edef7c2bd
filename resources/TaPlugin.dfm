// The DNP3 module's own form: the module object and the item list of its
// option object. StrData holds the key (empty) and then one element per line
// in the string holder's version-2 form, plain hex of the UTF-8 text:
//   (empty), Left,Left, Top,Top, Height,Height, Width,Width, ;---short---,
//   lblParams.Caption,Parser config, OpenDialog.FileName,Open files dir,
//   SaveDialog.FileName,Save files dir, spMinInt.Value,Min interval, (empty),
//   spLocalAddress.Value,Local address, spRemoteAddress.Value,Remote address,
//   spCPURack.Value,CPU rack, spCPUSlot.Value,CPU slot, (empty),
//   comboProto.ItemIndex,Proto, (empty)
object aPlugin: TaPlugin
  OldCreateOrder = False
  OnCreate = zymPluginCreate
  Left = 192
  Top = 124
  Height = 150
  Width = 215
  object Properties: TzymStrHolder
    Tag = 9999
    Left = 24
    Top = 16
    InternalVer = 2
    StrData = (
      ''
      ''
      '4c6566742c4c656674'
      '546f702c546f70'
      '4865696768742c486569676874'
      '57696474682c5769647468'
      '3b2d2d2d73686f72742d2d2d'
      '6c626c506172616d732e43617074696f6e2c50617273657220636f6e666967'
      '4f70656e4469616c6f672e46696c654e616d652c4f70656e2066696c657320646972'
      '536176654469616c6f672e46696c654e616d652c536176652066696c657320646972'
      '73704d696e496e742e56616c75652c4d696e20696e74657276616c'
      ''
      '73704c6f63616c416464726573732e56616c75652c4c6f63616c2061646472657373'
      '737052656d6f7465416464726573732e56616c75652c52656d6f74652061646472657373'
      '73704350555261636b2e56616c75652c435055207261636b'
      '7370435055536c6f742e56616c75652c43505520736c6f74'
      ''
      '636f6d626f50726f746f2e4974656d496e6465782c50726f746f'
      '')
  end
end
