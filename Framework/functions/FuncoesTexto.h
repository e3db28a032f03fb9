// Text routines of the function library.
#pragma once
#include "platform/rtl/Variant.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

// Text routines. Positions are 1-based; a blank is the space character. Counts are full
// integers (negative counts act as 0). Routines on 8-bit texts read the Windows-1252
// codes of the characters.

// Extraction and length
int ASC(const QString& Texto);                     // code of the first character, 0 when empty
int CopyChar(const QString& Texto, int Posicao);   // code at Posicao, 0 beyond the end
QString Left(const QString& Texto, int N);
QString Right(const QString& Texto, int N);
QString SubStr(const QString& Texto, int Inicio, int N); // Inicio below 1 counts as 1
int Len(const QString& Texto);
bool Empty(const QString& Texto);      // empty or only blanks
bool TextoVazio(const QString& Texto); // empty once trimmed
int ContaCaracter(const QString& Texto, QChar Caracter);
int BuscaDireita(QChar Caracter, const QString& Texto); // last position, 0 when absent

// Case and accents
QString Lower(const QString& Texto); // ASCII letters only
QString Upper(const QString& Texto);
QString Maiusculo(const QString& Texto); // by the locale, accented letters included
QString Minusculo(const QString& Texto);
QString TiraAcento(const QString& Texto);
QString TiraAcentoAnsi(const QString& Texto);
bool ComparaSemAcento(const QString& A, const QString& B);
QString TiraEnter(const QString& Texto);

// Removal and replacement
QString Alltrim(const QString& Texto); // every blank removed, inner ones too
QString Rtrim(const QString& Texto);
QString Ltrim(const QString& Texto);
QString tira_espaco(const QString& Texto); // runs of blanks collapsed into one
QString TiraCaracter(const QString& Texto, QChar Caracter);
QString TiraTudo(const QString& Texto);
QString TiraAspasEPontoeVirgula(const QString& Texto);
QString TiraLetra(const QString& Texto);
QString TiraCaracterFloat(const QString& Texto);
QString TrocaVirgPPto(const QString& Texto);
// Replaces the first occurrence of Procura, searching again from the start after each
// replacement, until none is left (a replacement may combine with its neighbours and be
// replaced again). When Troca holds Procura, every occurrence is replaced once, left to
// right. Runs in time linear in the work done; a rewrite that would never end raises
// EArgumentException.
QString BuscaTroca(const QString& Texto, const QString& Procura, const QString& Troca);
QString ArrumaValorExtenso(const QString& Texto);
// Accented and special characters to HTML entities; every other character is kept.
QString ConverteAcentosParaHTML(const QString& Texto);

// Building and padding
QString Replicate(QChar Caracter, int N);
QString Repete(QChar Caracter, int N);
QString StrZero(double Valor, int Tamanho, int Decimais);
QString d(double Valor, int Tamanho);
int Centra(const QString& Texto, int Largura);
QString center(const QString& Texto, int Largura);
QString CompletaTexto(const QString& Texto, const QString& Lado, const QString& Preenchimento, int Tamanho,
                      bool Cortar);
QString IncrementaString(const QString& Codigo);
QString Espacos(int N);

// Splitting
// Parts stored from index 1 (index 0 kept); the vector is sized to fit.
int SeparaValorStringArray(const QString& Texto, std::vector<QString>& Partes, const QString& Separador);
int SeparaValorStringTStrings(const QString& Texto, QStringList& Lista, bool PermiteDuplicado);
// The parts between delimiters, empty ones included; the end of the text closes the last part.
QStringList SeparaValorPorDelimitador(QChar Delimitador, const QString& Texto);
// Cuts Texto near Posicao (at the separator found walking left) and returns the trimmed
// remainder; Texto keeps the head.
QString QuebraTexto(QString& Texto, int Posicao, const QString& Separador);
bool TextoEstaNaLista(const QString& Texto, const QStringList& Lista);

// Paragraphs and amounts in words
QString Formata(const QString& Texto, int Linhas, int Largura, QChar Preenchimento);
QString Extcem(const QString& Texto);
// Appends the words of one three-digit group to cTexto (Posicao: 1 millions,
// 2 thousands, 3 units and currency, 4 cents); reads cPosicao1..3 and cTipoMoeda.
void Converte(const QString& Grupo, int Posicao);

Variant IIfVariant(bool Condicao, const Variant& SeVerdadeiro, const Variant& SeFalso);
