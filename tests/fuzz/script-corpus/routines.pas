program P;
uses Missing;
const N = 3; S = 'a''b' + #13#10;
var a: array[1..N, 0..1] of Integer; v: Variant; t: string;
function F(x: Integer; var y: string; z: Double = 1.5): Integer;
begin Result := x * 2; y := y + 'q'; if x > 0 then Exit(F(x - 1, y)) end;
procedure G; forward;
procedure G; begin with v do Caption := 'x' end;
begin
  try
    for v := 1 to 10 step 2 do case v of 1, 2: WriteLn(v); 3..5: Break; else Continue end;
    repeat t := Copy(t, 0, 2) until t = '';
  except on E: EConvertError do WriteLn(E.Message); else raise end;
  try G finally a[1, 0] := $FF shl 2 end;
  if (1 in [1..3]) and not False or (2 ^ 3 >= 8.0e0) then WriteLn(Format('%d', [F(2, t)]));
end.
