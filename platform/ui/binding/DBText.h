// Multi-line editors bound to a field: plain memo and rich text.
#pragma once
#include "platform/ui/binding/DBControl.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <functional>

// Plain text of a memo or text field, written back when the editor is left.
class TDBMemo : public QPlainTextEdit, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TDBMemo(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override { setReadOnly(readOnly); }
};

// How a rich-text field's stored bytes become a document and back. The default is RTF;
// stored text that is not RTF opens as plain text. Read answers what the document could not
// take in (empty: all of it).
struct TRichTextCodec
{
    std::function<QStringList(const QByteArray& stored, QTextDocument& document)> Read;
    std::function<QByteArray(const QTextDocument& document)> Write;
};

// Formatted text of a memo or blob field. A document the user did not change is written
// back as the bytes it was read from.
class TDBRichEdit : public QTextEdit, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES
    Q_PROPERTY(QString Text READ Text)

public:
    explicit TDBRichEdit(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetCodec(TRichTextCodec codec);
    const TRichTextCodec& Codec() const { return codec_; }

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override { setReadOnly(readOnly); }

private:
    TRichTextCodec codec_;
    QByteArray stored_; // what the field held when the document was read; null: a null field
    QByteArray toldLoss_; // the last document the user was told was opened without something
};
