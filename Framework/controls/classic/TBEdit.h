// The classic data edit: the library's look and colours, and its dictionary settings.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBEdit.h"

class TTBEdit : public TDBEdit, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(QString Arquivo READ Arquivo WRITE SetArquivo)
    Q_PROPERTY(QString _displayMask READ prop_displayMask WRITE SetProp_displayMask)
    Q_PROPERTY(bool _FixaCor READ prop_FixaCor WRITE SetProp_FixaCor)
    Q_PROPERTY(QString _Descricao READ prop_Descricao WRITE SetProp_Descricao)
    Q_PROPERTY(QString _Text READ prop_Text)
public:
    explicit TTBEdit(QWidget* parent = nullptr);

    const QString& Arquivo() const { return arquivo_; }
    void SetArquivo(const QString& v) { arquivo_ = v; }
    QString prop_displayMask() const { return QString(); }
    void SetProp_displayMask(const QString&) {}
    // Keeps the colours as designed.
    bool prop_FixaCor() const { return fixaCor_; }
    void SetProp_FixaCor(bool v) { fixaCor_ = v; }
    const QString& prop_Descricao() const { return descricao_; }
    void SetProp_Descricao(const QString& v) { descricao_ = v; }
    QString prop_Text() const { return text(); }

    // The classic look; on a table, the bound field's dictionary entry (read-only, a
    // text field's picture mask, the description). The argument is not used.
    void Ajusta(const QString& PTabela);
    // The exit handling, as when the focus leaves.
    void Exit();
    void Loaded() override;

private:
    void VisualClassico();

    QString arquivo_;
    QString descricao_;
    bool fixaCor_ = false;
};

// The bound table's dictionary entry for the control's field (null when the control is not
// on a table, or the dictionary lacks the field). Tabela: the dictionary name; empty: the
// table's own name without database.
struct TSatrib;
const TSatrib* EntradaDicionario(const TDBControl& controle, const QString& Tabela = QString());
