// The daily log: one file a day, the oldest deleted, writes under one lock, echo on the main
// thread.
#include "service/uRegisterLog.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Guards the pointer only, not the use of the reference i() hands out, so myFree must come after
// the last Log call has returned.
std::mutex instanceMutex;
std::unique_ptr<TRegisterLog> instance;

} // namespace

TRegisterLog& TRegisterLog::i()
{
    std::lock_guard guard(instanceMutex);
    if (!instance)
        instance.reset(new TRegisterLog());
    return *instance;
}

void TRegisterLog::myFree()
{
    std::lock_guard guard(instanceMutex);
    instance.reset();
}

void TRegisterLog::SetProperties(QTextEdit* pCompRichEdit, const QString& pPathLogFiles, const QString& pFileName,
                                 int pQuantMaxLogs)
{
    // The four values change under one lock, so a concurrent Log sees either the old set or the
    // new one, never a mix.
    std::lock_guard guard(propsMutex_);
    richEdit_ = pCompRichEdit;
    pathLogFiles_ = pPathLogFiles;
    fileName_ = pFileName;
    quantMaxLogs_ = pQuantMaxLogs;
}

void TRegisterLog::Log(const QString& pMessage, TColor pColor)
{
    QPointer<QTextEdit> edit;
    QString folder, base;
    int quantMax = 0;
    {
        // Works on a copy so the lock is released before the file and screen work. Held through
        // the echo, it would deadlock with a main thread waiting in SetProperties while this
        // thread waits for the main thread.
        std::lock_guard guard(propsMutex_);
        edit = richEdit_;
        folder = pathLogFiles_;
        base = fileName_;
        quantMax = quantMaxLogs_;
    }
    const QString line = FormatDateTime(QStringLiteral("dd/mm HH:nn:ss"), Now()) + QStringLiteral("  ") + pMessage;
    // An empty name means no folder is set: the file is skipped, yet the line is still echoed.
    const QString file = NomeArquivoHoje(folder, base);
    if (!file.isEmpty())
        Gravar(file, line, folder, base, quantMax);
    if (edit)
        Ecoar(edit, line, pColor);
}

QString TRegisterLog::NomeArquivoHoje(const QString& folder, const QString& base) const
{
    if (folder.isEmpty())
        return QString();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta de log \"%1\"").arg(folder));
    return QDir(folder).filePath(base + u'_' + FormatDateTime(QStringLiteral("yyyymmdd"), Now()) + QStringLiteral(".log"));
}

void TRegisterLog::Gravar(const QString& fileName, const QString& line, const QString& folder, const QString& base,
                          int quantMax)
{
    const QByteArray bytes = AnsiFromString(line + QStringLiteral("\r\n"));
    // Taken before the existence test, so within the process one thread alone finds the day's file
    // absent and prunes. Otherwise a second thread could prune again and count the new file among
    // the old.
    std::lock_guard guard(lock_);
    // Pruning runs before today's file exists, so that file comes on top of the number kept: with
    // 5 to keep and 7 found, 2 are deleted and the folder then holds 6.
    if (!QFileInfo::exists(fileName))
        ApagarAntigos(folder, base, quantMax);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("Não foi possível abrir o log \"%1\": %2").arg(fileName, f.errorString()));
    // One write per line: a line never mixes with another process's line either.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EInOutError(QStringLiteral("Não foi possível gravar o log \"%1\": %2").arg(fileName, f.errorString()));
}

void TRegisterLog::ApagarAntigos(const QString& folder, const QString& base, int quantMax)
{
    // The mask takes in every name that starts with the base, whatever follows it, so another log
    // whose base begins the same way is counted and deleted too.
    const std::vector<TArquivoLog> files = LoadDirectorySorted(folder, base + QStringLiteral("*.log"));
    // The size is cast to int so that fewer files than the limit give a negative excess and the
    // loop does nothing. A limit of zero or less deletes every match.
    const int excess = static_cast<int>(files.size()) - std::max(0, quantMax);
    for (int k = 0; k < excess; ++k)
        QFile::remove(files[static_cast<size_t>(k)].Nome);
}

void TRegisterLog::Ecoar(const QPointer<QTextEdit>& edit, const QString& line, TColor color)
{
    // A reader at the bottom follows the new lines; one who scrolled up stays on what he reads,
    // also when the document is full and its first line goes.
    auto echo = [edit, line, color] {
        // The edit may have been destroyed between the queueing of the call and its run; the
        // QPointer is then null.
        if (!edit)
            return;
        QScrollBar* bar = edit->verticalScrollBar();
        // Read before the insertion, which raises the maximum and would make a reader at the
        // bottom look scrolled up.
        const bool noFim = bar->value() >= bar->maximum();
        const int posicao = bar->value();
        QTextDocument* doc = edit->document();
        qreal sai = 0;
        if (doc->maximumBlockCount() > 0 && doc->blockCount() >= doc->maximumBlockCount())
            sai = doc->documentLayout()->blockBoundingRect(doc->firstBlock()).height();
        // A separate cursor on the document leaves the reader's own caret and selection alone.
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::End);
        QTextCharFormat format;
        format.setForeground(ColorToQColor(color));
        cursor.insertText(line + u'\n', format);
        bar->setValue(noFim ? bar->maximum() : posicao - qRound(sai));
    };
    QCoreApplication* app = QCoreApplication::instance();
    // The main thread has to echo directly, because a blocking queued call to its own thread would
    // deadlock.
    if (!app || QThread::currentThread() == app->thread())
        echo();
    else
        QMetaObject::invokeMethod(app, echo, Qt::BlockingQueuedConnection);
}

std::vector<TArquivoLog> TRegisterLog::LoadDirectorySorted(const QString& pFolder, const QString& pMask)
{
    std::vector<TArquivoLog> result;
    const QDir dir(pFolder);
    const QFileInfoList entries =
        dir.entryInfoList(QStringList{pMask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries)
        result.push_back(TArquivoLog{e.absoluteFilePath(), e.lastModified()});
    // The listing arrives sorted by name and the sort is stable, so files with equal write times
    // stay in name order, which for one base is day order.
    std::stable_sort(result.begin(), result.end(),
                     [](const TArquivoLog& a, const TArquivoLog& b) { return a.DataHora < b.DataHora; });
    return result;
}

void RegistrarLog(const QString& pMessage, TColor pColor) noexcept
{
    QString failure;
    try {
        // Once myFree has run, this call creates a fresh instance without folder or edit, and the
        // line goes nowhere without an error.
        TRegisterLog::i().Log(pMessage, pColor);
        return;
    } catch (const Exception& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("erro desconhecido");
    }
    std::fprintf(stderr, "ZEQWardexSvc: %s; linha perdida: %s\n", failure.toLocal8Bit().constData(),
                 pMessage.toLocal8Bit().constData());
}
