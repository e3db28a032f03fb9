{ comment } (* other *) // line
WriteLn(StringReplace('a', 'b', 'c', [1, 2]));
x := @Missing;
