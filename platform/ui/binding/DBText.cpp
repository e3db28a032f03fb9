#include "platform/ui/binding/DBText.h"

#include "platform/dataset/Field.h"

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
    c.Read = [](const QByteArray& stored, QTextDocument& doc) {
        const QString text = QString::fromUtf8(stored);
        if (Qt::mightBeRichText(text))
            doc.setHtml(text);
        else
            doc.setPlainText(text);
    };
    c.Write = [](const QTextDocument& doc) { return doc.toHtml().toUtf8(); };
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
        clear();
        return;
    }
    codec_.Read(field->AsBytes(), *document());
}

void TDBRichEdit::StoreToField(TField* field)
{
    if (!field)
        return;
    if (document()->isEmpty())
        field->Clear();
    else
        field->SetAsBytes(codec_.Write(*document()));
}
