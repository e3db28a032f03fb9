{ Baseline for the dataset benchmark: Free Pascal's TBufDataset on the same rows.
  Build: fpc -Mdelphi -O2 BufDataSetBench.pas
  Run:   BufDataSetBench editpost N [merged]   ms to edit and post every row of N rows
         BufDataSetBench memory N [merged]     peak resident kB after filling N rows
         BufDataSetBench append N [merged]     ms to append and post N rows
  "merged" merges the change log after every post (a dataset that keeps no log);
  without it every change stays in the log, as in a client dataset.             }
program BufDataSetBench;
{$mode delphi}
uses SysUtils, Classes, DB, BufDataset;

function PeakKb: Int64;
var F: TextFile; Line: string;
begin
  Result := 0;
  AssignFile(F, '/proc/self/status');
  Reset(F);
  while not Eof(F) do begin
    ReadLn(F, Line);
    if Copy(Line, 1, 6) = 'VmHWM:' then
      Result := StrToInt64(Trim(StringReplace(Copy(Line, 7, MaxInt), 'kB', '', [])));
  end;
  CloseFile(F);
end;

function NewTable: TBufDataset;
begin
  Result := TBufDataset.Create(nil);
  with Result.FieldDefs do begin
    Add('ID', ftInteger);
    Add('NOME', ftString, 40);
    Add('QTDE', ftInteger);
    Add('PRECO', ftFloat);
    Add('DATA', ftDateTime);
    Add('UF', ftString, 20);
    Add('GRUPO', ftInteger);
    Add('PESO', ftFloat);
    Add('OBS', ftString, 60);
    Add('ATIVO', ftSmallint);
  end;
  Result.CreateDataset;
end;

// The values of row i, as the C++ side writes them.
procedure Fill(T: TBufDataset; N: Integer; Merged: Boolean);
var i: Integer;
begin
  for i := 0 to N - 1 do begin
    T.Append;
    T.Fields[0].AsInteger := i;
    T.Fields[1].AsString := 'Produto número ' + IntToStr(i);
    T.Fields[2].AsInteger := i mod 1000;
    T.Fields[3].AsFloat := i * 1.25;
    T.Fields[4].AsDateTime := 45292.0 + (i mod 365) + (8 * 3600 + i mod 36000) / 86400.0;
    if Odd(i) then T.Fields[5].AsString := 'SP' else T.Fields[5].AsString := 'RJ';
    T.Fields[6].AsInteger := i mod 17;
    T.Fields[7].AsFloat := i / 3.0;
    T.Fields[8].AsString := 'Observação ' + IntToStr(i * 7);
    T.Fields[9].AsInteger := i mod 2;
    T.Post;
    if Merged then T.MergeChangeLog;
  end;
end;

var
  T: TBufDataset;
  N: Integer;
  Start: QWord;
  Mode: string;
  Merged: Boolean;
begin
  Mode := ParamStr(1);
  Merged := ParamStr(3) = 'merged';
  N := StrToIntDef(ParamStr(2), 100000);
  T := NewTable;
  if Mode = 'memory' then begin
    Fill(T, N, Merged);
    WriteLn(PeakKb);
  end else if Mode = 'append' then begin
    Start := GetTickCount64;
    Fill(T, N, Merged);
    WriteLn(GetTickCount64 - Start);
  end else if Mode = 'editpost' then begin
    // The rows arrive as fetched: nothing of the filling stays in the log.
    Fill(T, N, True);
    T.First;
    Start := GetTickCount64;
    while not T.EOF do begin
      T.Edit;
      T.Fields[2].AsInteger := T.Fields[2].AsInteger + 1;
      T.Post;
      if Merged then T.MergeChangeLog;
      T.Next;
    end;
    WriteLn(GetTickCount64 - Start);
  end else begin
    WriteLn(ErrOutput, 'usage: BufDataSetBench editpost|memory|append N [merged]');
    Halt(2);
  end;
  T.Free;
end.
