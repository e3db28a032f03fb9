#include "platform/ui/binding/DBText.h"

#include "platform/dataset/Field.h"
#include "platform/ui/binding/RichTextLoss.h"
#include "platform/ui/rtf/Rtf.h"

#include <QSignalBlocker>
#include <QTextDocument>

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), TDBControl(this)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

void TDBMemo::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    const QString t = field && !field->IsNull() ? field->AsString() : QString();
    if (t != toPlainText()) {
        const QSignalBlocker block(this);
        setPlainText(t);
    }
}

void TDBMemo::StoreToField(TField* field)
{
    if (!field)
        return;
    const QString t = toPlainText();
    if (t.isEmpty())
        field->Clear();
    else
        field->SetAsString(t);
}

static TRichTextCodec DefaultCodec()
{
    TRichTextCodec c;
    c.Read = [](const QByteArray& stored, QTextDocument& doc) { return Rtf::Read(stored, doc).Dropped; };
    c.Write = [](const QTextDocument& doc) { return Rtf::Write(doc); };
    return c;
}

TDBRichEdit::TDBRichEdit(QWidget* parent) : QTextEdit(parent), TDBControl(this), codec_(DefaultCodec())
{
    connect(this, &QTextEdit::textChanged, this, [this] { Changed(); });
}

void TDBRichEdit::SetCodec(TRichTextCodec codec)
{
    codec_ = std::move(codec);
    Reload();
}

void TDBRichEdit::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    const QSignalBlocker block(this);
    if (!field || field->IsNull()) {
        stored_ = QByteArray();
        clear();
    } else {
        stored_ = field->AsBytes();
        const QStringList lost = codec_.Read(stored_, *document());
        if (!lost.isEmpty() && stored_ != toldLoss_) {
            toldLoss_ = stored_;
            // Posted: a record is loaded in the middle of the data set's own work.
            QMetaObject::invokeMethod(this, [lost] { TellRichTextLoss(lost); }, Qt::QueuedConnection);
        }
    }
    document()->setModified(false);
}

void TDBRichEdit::StoreToField(TField* field)
{
    if (!field)
        return;
    // An unchanged document goes back as the bytes it came from: the codec need not
    // know everything a stored document holds.
    if (!document()->isModified()) {
        if (stored_.isNull())
            field->Clear();
        else if (field->AsBytes() != stored_)
            field->SetAsBytes(stored_);
        return;
    }
    if (document()->isEmpty())
        field->Clear();
    else
        field->SetAsBytes(codec_.Write(*document()));
}
