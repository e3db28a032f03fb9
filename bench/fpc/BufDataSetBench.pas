{ Baseline for the dataset benchmark: Free Pascal's TBufDataset on the same rows.
  Build: fpc -Mdelphi -O2 BufDataSetBench.pas
  Run:   BufDataSetBench editpost N [merged]   ms to edit and post every row of N rows
         BufDataSetBench memory N [merged]     peak resident kB after filling N rows
         BufDataSetBench append N [merged]     ms to append and post N rows
         BufDataSetBench walk N                ms to read every field of every row, first to last
         BufDataSetBench locate N              ms of 200 Locates on ID and 200 on NOME (no index)
         BufDataSetBench filter N              ms to filter on "GRUPO = 5" and walk what it lets through
         BufDataSetBench index N               ms to order the rows by NOME (IndexFieldNames)
  "merged" merges the change log after every post (a dataset that keeps no log);
  without it every change stays in the log, as in a client dataset.             }
program BufDataSetBench;
{$mode delphi}
uses SysUtils, Classes, DB, BufDataset, Linux, UnixType;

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

// Milliseconds on the monotonic clock, to the microsecond.
function NowMs: Double;
var Ts: TTimeSpec; Sec, NSec: Double;
begin
  clock_gettime(CLOCK_MONOTONIC, @Ts);
  Sec := Ts.tv_sec;
  NSec := Ts.tv_nsec;
  Result := Sec * 1000 + NSec / 1000000;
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
  Start: Double;
  i, Count: Integer;
  Sum: Double;
  Text: string;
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
    Start := NowMs;
    Fill(T, N, Merged);
    WriteLn((NowMs - Start):0:3);
  end else if Mode = 'editpost' then begin
    // The rows arrive as fetched: nothing of the filling stays in the log.
    Fill(T, N, True);
    T.First;
    Start := NowMs;
    while not T.EOF do begin
      T.Edit;
      T.Fields[2].AsInteger := T.Fields[2].AsInteger + 1;
      T.Post;
      if Merged then T.MergeChangeLog;
      T.Next;
    end;
    WriteLn((NowMs - Start):0:3);
  end else if Mode = 'walk' then begin
    Fill(T, N, True);
    Start := NowMs;
    Sum := 0;
    T.First;
    while not T.EOF do begin
      Sum := Sum + T.Fields[0].AsInteger + Length(T.Fields[1].AsString) + T.Fields[2].AsInteger + T.Fields[3].AsFloat
        + T.Fields[4].AsDateTime + Length(T.Fields[5].AsString) + T.Fields[6].AsInteger + T.Fields[7].AsFloat
        + Length(T.Fields[8].AsString) + T.Fields[9].AsInteger;
      T.Next;
    end;
    WriteLn((NowMs - Start):0:3);
    if Sum = 0 then Halt(3);
  end else if Mode = 'locate' then begin
    Fill(T, N, True);
    Start := NowMs;
    Count := 0;
    for i := 0 to 199 do
      if T.Locate('ID', (i * 7919) mod N, []) then Inc(Count);
    for i := 0 to 199 do begin
      Text := 'Produto número ' + IntToStr((i * 7919) mod N);
      if T.Locate('NOME', Text, []) then Inc(Count);
    end;
    WriteLn((NowMs - Start):0:3);
    if Count <> 400 then Halt(3);
  end else if Mode = 'filter' then begin
    Fill(T, N, True);
    Start := NowMs;
    T.Filter := 'GRUPO = 5';
    T.Filtered := True;
    Count := 0;
    T.First;
    while not T.EOF do begin
      Inc(Count);
      T.Next;
    end;
    WriteLn((NowMs - Start):0:3);
    if Count = 0 then Halt(3);
  end else if Mode = 'index' then begin
    Fill(T, N, True);
    Start := NowMs;
    T.IndexFieldNames := 'NOME';
    T.First;
    WriteLn((NowMs - Start):0:3);
  end else begin
    WriteLn(ErrOutput, 'usage: BufDataSetBench editpost|memory|append|walk|locate|filter|index N [merged]');
    Halt(2);
  end;
  T.Free;
end.
