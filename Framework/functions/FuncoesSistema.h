// System and file routines of the function library.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

ZEQ_DECLARE_EXCEPTION(EZipException, Exception)

// Folders, files, processes, archives, digests and machine identity.

// The system folder: setting ZEQ_WINDOWS_DIR, else the user's configuration folder.
QString GetWindowsDir();
// The user's private temporary folder (created 0700), with a trailing "/"; empty when
// it cannot be made.
QString GetTempDir();
QString GetWindowsTemp();
// Not available here: show "implementar pegaSysDir" and give an empty text.
QString PegaSysDir();
QString GetSystem32Dir();
// Time of the last change of the first file or folder matching the pattern (* and ?),
// in the locale's time format; empty when nothing matches.
QString DirectoryTime(const QString& Caminho);
qint64 TamanhoArquivo(const QString& Arquivo); // 0 when not found
// Read-only bit (1) of the attributes → the file's write permission; the others have no
// meaning here. 0 on success, else the system's error code.
int Attrib(const QString& Arquivo, int Atributos);

// Runs a command line (program and arguments, double quotes grouping, never a shell)
// and waits for it without limit; its exit code, -1 when it cannot start.
int Executa(const QString& LinhaDeComando, int ModoJanela);
// Runs Programa with the arguments of Parametros in Programa's folder and waits for it.
void ExecAndWait(const QString& Programa, const QString& Parametros);
// True when a running process's executable has that file name or full path (letter
// case ignored; a trailing ".exe" of Nome is optional).
bool ProcessoEmExecucao(const QString& Nome);
void LiberarMemoriaAplicacao();

QString md5Arquivo(const QString& Arquivo); // lower-case hex; EFOpenError when unreadable
QString md5Texto(const QString& Texto);     // of the UTF-8 text, upper-case hex
QString MacAddress();                      // cached in XCacheMacAddress once found
QString GetComputerName();
bool IsConnectedInternet(); // a default route exists
// 15 symbols of "0123456789ABCDEFGHIJKLMNOPQRSTUVXZ": the clock value (never lower than
// the previous code's, even when the clock steps back) without its leading symbol, then
// random symbols.
QString CodigoGUID();
// The code after Codigo in that alphabet (the last symbol raised, carrying), for codes
// that must keep rising when the clock gives none greater.
QString SucessorCodigoGUID(const QString& Codigo);
QString CodigoUnico(); // 3 symbols from the clock; not unique

// Creates Zip (replacing it) with every listed file that exists, deflated, under its
// own name. False only when the archive cannot be written; Motivo, when given, then
// names the archive and the system's reason.
bool CompactarArquivo(const QString& Arquivo, const QString& Zip, QString* Motivo = nullptr);
bool CompactarArquivos(const QStringList& Arquivos, const QString& Zip, QString* Motivo = nullptr);
// Extracts every entry into Pasta (an entry that would land outside it is refused);
// with Renomear the extracted file takes NovoNome, or the zip's name after its first
// "-" without ".zip". A failed entry is reported through the dialog service and makes
// the result False; the others are still extracted.
bool DescompactarArquivo(const QString& Zip, const QString& Pasta, bool Renomear, const QString& NovoNome);
// A JPEG (quality 100) of Largura by Altura with the picture drawn at its top-left
// corner, fitted inside when ManterProporcao; empty when the file is missing or unreadable
// (the user is told).
QByteArray ResizeImageFromFile(const QString& Arquivo, int Largura, int Altura, bool ManterProporcao);

// How MacAddress asks the system (tests replace it; nullptr restores it).
void SetMacAddressLookup(std::function<QString()> lookup);
