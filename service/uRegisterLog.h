// The watchdog's process-wide daily log.
#pragma once
#include "platform/ui/Colors.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <mutex>
#include <vector>

class QTextEdit;

// One entry of a log folder listing.
struct TArquivoLog
{
    QString Nome;       // full path
    QDateTime DataHora; // last write
};

// The process-wide daily log: one file a day, "<base>_yyyymmdd.log" in the log folder,
// lines "dd/mm HH:nn:ss" + two blanks + text in Windows-1252 with CR LF; before a new
// day's file the oldest matching files are deleted down to the number kept. Lines may be
// echoed, coloured, into a text edit, always on the main thread, keeping the reader's place
// (the edit's document may bound its lines: the oldest go first).
//
// Threads: Log may be called from any thread; file writes are serialised. A call from
// another thread waits for the main thread to echo, so the main thread must not block
// on such a caller while an edit is attached. i() and myFree() belong to the main thread.
class TRegisterLog
{
public:
    static TRegisterLog& i();
    // Frees the instance; a later i() creates a new one with no folder and no edit.
    static void myFree();

    // pCompRichEdit may be null (no echo); an empty folder means no file is written.
    void SetProperties(QTextEdit* pCompRichEdit, const QString& pPathLogFiles, const QString& pFileName,
                       int pQuantMaxLogs);

    // Writes one line and echoes it. EInOutError when the folder cannot be created or
    // the file cannot be written (the echo is then not made).
    void Log(const QString& pMessage, TColor pColor = clBlack);

    // The folder's files matching the wildcard mask (letter case ignored), oldest last
    // write first.
    static std::vector<TArquivoLog> LoadDirectorySorted(const QString& pFolder, const QString& pMask);

private:
    TRegisterLog() = default;
    QString NomeArquivoHoje(const QString& folder, const QString& base) const;
    void Gravar(const QString& fileName, const QString& line, const QString& folder, const QString& base,
                int quantMax);
    void ApagarAntigos(const QString& folder, const QString& base, int quantMax);
    void Ecoar(const QPointer<QTextEdit>& edit, const QString& line, TColor color);

    std::mutex lock_;       // one open, write and close at a time
    std::mutex propsMutex_; // the properties below
    QPointer<QTextEdit> richEdit_;
    QString pathLogFiles_;
    QString fileName_;
    int quantMaxLogs_ = 0;
};

// TRegisterLog::i().Log for callers that must go on when the log cannot be written: the
// failure goes to stderr (the journal, under systemd) instead.
void RegistrarLog(const QString& pMessage, TColor pColor = clBlack) noexcept;
