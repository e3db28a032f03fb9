/*
 * Builds a filter as a tree of rows and turns that tree back into filter criteria. SetCriteria
 * walks the stored items downwards through Carrega, which creates a row with its combo boxes for a
 * group or condition, and MontaValor then picks the value editors from the row's field and
 * operator. Criteria goes the other way, with Le reading the widgets recursively from the root.
 * Both directions share the field list, whose positions are the field combo's indices, and a map
 * from row to loaded condition. That map is keyed by row pointers, so entries have to go before
 * their rows are deleted.
 */
#include "Framework/controls/filter/FiltroEditor.h"

#include "Framework/controls/filter/FiltroSql.h"
#include "platform/rtl/DateTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The tag sits in the item column of each row. It is the means of telling rows apart, since groups
// and conditions both carry a combo box there.
constexpr int kTipoRole = Qt::UserRole + 1; // "g" group, "c" condition
enum { colItem, colOperador, colValor };

// The order here is just the order in the operator combo. The enum value travels as item data, so
// entries can be moved without changing what is read back.
const TGridFilterOperator kOperadores[] = {
    foEqual,   foNotEqual,   foLess,      foLessEqual, foGreater,    foGreaterEqual, foLike,       foNotLike,    foBetween,
    foNotBetween, foInList,  foNotInList, foBlanks,    foNonBlanks,  foBeginsWith,   foEndsWith,   foContains,   foNotContains,
};

// The position is the operator's value: NovoGrupo selects by the enum and Le casts the index back,
// so the order must follow TGridFilterBoolOperator.
const char* const kGrupos[] = {"E", "Ou", "Não E", "Não Ou"};

// Counts value editors, not values. A list operator gets one editor although its text may yield
// many values.
int Quantidade(TGridFilterOperator op)
{
    switch (op) {
    case foBlanks:
    case foNonBlanks: return 0;
    case foBetween:
    case foNotBetween: return 2;
    default: return 1;
    }
}

bool Lista(TGridFilterOperator op) { return op == foInList || op == foNotInList; }

// Text patterns and lists are typed; the other operators use the field's own editor.
bool Digitado(TGridFilterOperator op)
{
    return Lista(op) || op == foLike || op == foNotLike || op == foBeginsWith || op == foEndsWith || op == foContains ||
           op == foNotContains;
}

// Whether what the editors show is the loaded condition.
bool MesmosValores(const TGridFilterItem& origem, const TGridFilterItem& lido)
{
    // Field names match without regard to case, as in IndiceCampo. The size test also makes
    // indexing both value vectors below valid.
    if (origem.ItemName.compare(lido.ItemName, Qt::CaseInsensitive) != 0 || origem.Operator != lido.Operator ||
        origem.Values.size() != lido.Values.size())
        return false;
    for (size_t i = 0; i < origem.Values.size(); ++i) {
        const Variant& a = origem.Values[i];
        const Variant& b = lido.Values[i];
        // Null and empty text count as the same, because an empty editor is read back as Null
        // whatever was stored.
        if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) {
            if (a.IsNullOrEmpty() != b.IsNullOrEmpty())
                return false;
            continue;
        }
        // The date editor shows no time, so only whole days are compared. A stored 45000.75 and a
        // read 45000.0 both floor to 45000 and match, which lets Le return the stored value with
        // its time.
        if (a.Kind() == VariantKind::DateTime || b.Kind() == VariantKind::DateTime) {
            try {
                if (std::floor(a.AsDateTime()) != std::floor(b.AsDateTime()))
                    return false;
            } catch (const Exception&) {
                // A value that can't be converted to a date counts as changed, so what the editors
                // show wins.
                return false;
            }
        } else if (a.AsString() != b.AsString()) {
            // Comparing as text ignores the kind: a stored number 5 matches the typed text "5" and
            // so keeps its numeric kind.
            return false;
        }
    }
    return true;
}

} // namespace

QString TFiltroEditor::TextoOperador(TGridFilterOperator op)
{
    switch (op) {
    case foEqual: return QStringLiteral("igual a");
    case foNotEqual: return QStringLiteral("diferente de");
    case foLess: return QStringLiteral("menor que");
    case foLessEqual: return QStringLiteral("menor ou igual a");
    case foGreater: return QStringLiteral("maior que");
    case foGreaterEqual: return QStringLiteral("maior ou igual a");
    case foLike: return QStringLiteral("semelhante a");
    case foNotLike: return QString::fromUtf8("não semelhante a");
    case foBetween: return QStringLiteral("entre");
    case foNotBetween: return QString::fromUtf8("não entre");
    case foInList: return QStringLiteral("na lista");
    case foNotInList: return QString::fromUtf8("fora da lista");
    case foBlanks: return QStringLiteral("em branco");
    case foNonBlanks: return QString::fromUtf8("não em branco");
    case foBeginsWith: return QString::fromUtf8("começa com");
    case foEndsWith: return QStringLiteral("termina com");
    case foContains: return QString::fromUtf8("contém");
    case foNotContains: return QString::fromUtf8("não contém");
    }
    return QString();
}

TFiltroEditor::TFiltroEditor(QWidget* parent) : QWidget(parent)
{
    arvore_ = new QTreeWidget(this);
    arvore_->setColumnCount(3);
    arvore_->setHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Operador"), QStringLiteral("Valor")});
    arvore_->header()->setSectionResizeMode(colItem, QHeaderView::Interactive);
    arvore_->header()->setStretchLastSection(true);
    arvore_->setColumnWidth(colItem, 260);
    arvore_->setColumnWidth(colOperador, 150);
    arvore_->setRootIsDecorated(true);
    botaoCondicao_ = new QPushButton(QString::fromUtf8("Adicionar condição"), this);
    botaoGrupo_ = new QPushButton(QStringLiteral("Adicionar grupo"), this);
    botaoRemover_ = new QPushButton(QStringLiteral("Remover"), this);
    connect(botaoCondicao_, &QPushButton::clicked, this, [this] { AdicionaCondicao(); });
    connect(botaoGrupo_, &QPushButton::clicked, this, [this] { AdicionaGrupo(); });
    connect(botaoRemover_, &QPushButton::clicked, this, [this] { RemoveAtual(); });
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(botaoCondicao_);
    botoes->addWidget(botaoGrupo_);
    botoes->addWidget(botaoRemover_);
    botoes->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(arvore_);
    layout->addLayout(botoes);
    // Creates the root group, so it has to run after the tree exists.
    Clear();
}

void TFiltroEditor::SetCampos(std::vector<TFiltroCampo> campos)
{
    campos_ = std::move(campos);
    // Existing rows hold combo indices into the old field list, which would point at other fields
    // in the new one.
    Clear();
}

QTreeWidgetItem* TFiltroEditor::Raiz() const
{
    // The root is the first top-level row. Clear and SetCriteria both create it straight after
    // emptying the tree, and the other methods rely on it being there.
    return arvore_->topLevelItem(0);
}

QComboBox* TFiltroEditor::ComboGrupo(QTreeWidgetItem* grupo) const
{
    // The cast would succeed on a condition row too and give its field combo, so callers check the
    // row's tag first.
    return qobject_cast<QComboBox*>(arvore_->itemWidget(grupo, colItem));
}

QComboBox* TFiltroEditor::ComboCampo(QTreeWidgetItem* condicao) const
{
    return qobject_cast<QComboBox*>(arvore_->itemWidget(condicao, colItem));
}

QComboBox* TFiltroEditor::ComboOperador(QTreeWidgetItem* condicao) const
{
    return qobject_cast<QComboBox*>(arvore_->itemWidget(condicao, colOperador));
}

QWidget* TFiltroEditor::EditorValor(QTreeWidgetItem* condicao, int i) const
{
    QWidget* caixa = arvore_->itemWidget(condicao, colValor);
    if (!caixa)
        return nullptr;
    // Value editors are found by object name among the direct children. This skips the label
    // between two editors and the widgets inside a compound editor, so for "entre" index 0 is the
    // first bound and 1 the second.
    const QList<QWidget*> editores = caixa->findChildren<QWidget*>(QStringLiteral("valor"), Qt::FindDirectChildrenOnly);
    return i < editores.size() ? editores.at(i) : nullptr;
}

const TFiltroCampo* TFiltroEditor::Campo(int indice) const
{
    // A combo with no selection has index -1, which gives null here rather than a field.
    return indice >= 0 && indice < static_cast<int>(campos_.size()) ? &campos_[static_cast<size_t>(indice)] : nullptr;
}

int TFiltroEditor::IndiceCampo(const QString& nome) const
{
    for (size_t i = 0; i < campos_.size(); ++i)
        if (campos_[i].Info.Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void TFiltroEditor::Clear()
{
    // Goes along with emptying the tree: a new row could be allocated at a deleted row's address
    // and pick up its old condition.
    origens_.clear();
    arvore_->clear();
    NovoGrupo(nullptr, fboAnd);
}

QTreeWidgetItem* TFiltroEditor::NovoGrupo(QTreeWidgetItem* pai, TGridFilterBoolOperator op)
{
    // The constructor inserts the row into the tree at once, which setItemWidget needs further
    // down.
    auto* item = pai ? new QTreeWidgetItem(pai) : new QTreeWidgetItem(arvore_);
    item->setData(colItem, kTipoRole, QStringLiteral("g"));
    auto* combo = new QComboBox;
    for (const char* g : kGrupos)
        combo->addItem(QString::fromUtf8(g));
    combo->setCurrentIndex(op);
    arvore_->setItemWidget(item, colItem, combo);
    item->setExpanded(true);
    return item;
}

QTreeWidgetItem* TFiltroEditor::NovaCondicao(QTreeWidgetItem* pai, const TGridFilterItem* origem)
{
    auto* item = new QTreeWidgetItem(pai);
    item->setData(colItem, kTipoRole, QStringLiteral("c"));
    auto* campo = new QComboBox;
    for (const TFiltroCampo& c : campos_)
        campo->addItem(c.Info.Descricao, c.Info.Nome);
    auto* op = new QComboBox;
    for (TGridFilterOperator o : kOperadores)
        op->addItem(TextoOperador(o), static_cast<int>(o));
    if (origem) {
        // Both selections are made before the change signals are connected. Otherwise setting them
        // would run the handler and drop the loaded condition.
        campo->setCurrentIndex(IndiceCampo(origem->ItemName));
        op->setCurrentIndex(op->findData(static_cast<int>(origem->Operator)));
        origens_[item] = *origem;
    }
    arvore_->setItemWidget(item, colItem, campo);
    arvore_->setItemWidget(item, colOperador, op);
    // MontaValor reads the field and operator from the row's own combos, so they must already be
    // installed.
    MontaValor(item, origem);
    // Another field or operator takes another editor.
    const auto muda = [this, item] {
        // The loaded condition no longer applies once the field or operator changes, and values
        // entered so far are not carried over to the new editors.
        origens_.erase(item);
        MontaValor(item, nullptr);
    };
    connect(campo, qOverload<int>(&QComboBox::currentIndexChanged), this, muda);
    connect(op, qOverload<int>(&QComboBox::currentIndexChanged), this, muda);
    pai->setExpanded(true);
    return item;
}

void TFiltroEditor::MontaValor(QTreeWidgetItem* condicao, const TGridFilterItem* origem)
{
    const TFiltroCampo* campo = Campo(ComboCampo(condicao)->currentIndex());
    const auto op = static_cast<TGridFilterOperator>(ComboOperador(condicao)->currentData().toInt());
    auto* caixa = new QWidget;
    auto* layout = new QHBoxLayout(caixa);
    layout->setContentsMargins(0, 0, 0, 0);
    // Gives an unset Variant for a new condition or when fewer values were stored than the
    // operator has editors.
    const auto valor = [&](int i) {
        return origem && i < static_cast<int>(origem->Values.size()) ? origem->Values[static_cast<size_t>(i)] : Variant();
    };
    const int n = Quantidade(op);
    for (int i = 0; i < n; ++i) {
        QWidget* editor = nullptr;
        const Variant v = valor(i);
        const QString kind = campo ? campo->Info.TipoControle : QString();
        // List operators come first and bypass the field's control kind. The single editor takes
        // every stored value, so "A" and "B" appear as "A;B", the form Le splits again.
        if (Lista(op)) {
            QStringList textos;
            if (origem)
                for (const Variant& x : origem->Values)
                    textos << x.AsString();
            auto* e = new QLineEdit(textos.join(QLatin1Char(';')));
            e->setPlaceholderText(QStringLiteral("valor;valor;..."));
            editor = e;
        } else if (!Digitado(op) && campo && kind == QLatin1String("CheckBox")) {
            auto* e = new QCheckBox(QStringLiteral("Sim"));
            // A new condition starts checked. A loaded one is checked only when its value equals
            // the field's checked value.
            e->setChecked(!origem || v.AsString() == campo->Marcado);
            editor = e;
        } else if (!Digitado(op) && campo && kind == QLatin1String("Lista")) {
            auto* e = new QComboBox;
            for (const TGridComboItem& it : campo->Itens)
                e->addItem(it.Text, it.Value.AsString());
            // Without a loaded condition the combo stays on its first entry, which Qt selects when
            // items are added to an empty combo.
            if (origem)
                e->setCurrentIndex(e->findData(v.AsString()));
            editor = e;
        } else if (!Digitado(op) && campo && FiltroSql::TipoData(campo->Info.Tipo)) {
            auto* e = new QDateEdit;
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            QDate d = QDate::currentDate();
            if (!v.IsNullOrEmpty()) {
                try {
                    d = DateTimeToQDateTime(v.AsDateTime()).date();
                } catch (const Exception&) {
                    // a stored value that is no date: today
                }
            }
            e->setDate(d);
            editor = e;
        } else {
            editor = new QLineEdit(v.AsString());
        }
        // EditorValor finds the editors by this name. Without it Le would read Null for the value.
        editor->setObjectName(QStringLiteral("valor"));
        editor->setSizePolicy(QSizePolicy::Expanding, editor->sizePolicy().verticalPolicy());
        editor->setParent(caixa);
        layout->addWidget(editor);
        if (i == 0 && n == 2)
            layout->addWidget(new QLabel(QStringLiteral("e"), caixa));
    }
    // Operators without values still get an empty box, so that it replaces the editors of the
    // operator chosen before.
    if (n == 0)
        layout->addStretch();
    // The tree takes ownership of the box and deletes the one it replaces, along with its editors.
    arvore_->setItemWidget(condicao, colValor, caixa);
}

TGridFilterItem TFiltroEditor::Le(QTreeWidgetItem* item) const
{
    if (item->data(colItem, kTipoRole).toString() == QLatin1String("g")) {
        // The combo index is the operator itself, relying on the order of kGrupos.
        TGridFilterItem g = TGridFilterItem::Group(static_cast<TGridFilterBoolOperator>(ComboGrupo(item)->currentIndex()));
        for (int i = 0; i < item->childCount(); ++i) {
            TGridFilterItem filho = Le(item->child(i));
            // An empty item name marks a condition row without a field, and it is left out. Groups
            // are kept even when they have no children.
            if (filho.IsGroup || !filho.ItemName.isEmpty())
                g.Items.push_back(std::move(filho));
        }
        return g;
    }
    const TFiltroCampo* campo = Campo(ComboCampo(item)->currentIndex());
    TGridFilterItem c;
    if (!campo)
        return c; // no field chosen: no condition
    c.ItemName = campo->Info.Nome;
    c.Operator = static_cast<TGridFilterOperator>(ComboOperador(item)->currentData().toInt());
    // An editor left empty yields Null rather than an empty string.
    const auto texto = [](const QString& t) { return t.isEmpty() ? Variant::Null() : Variant(t); };
    for (int i = 0; i < Quantidade(c.Operator); ++i) {
        QWidget* e = EditorValor(item, i);
        if (auto* linha = qobject_cast<QLineEdit*>(e)) {
            if (Lista(c.Operator)) {
                // Empty parts are kept and spaces are not trimmed: "1;2;;3" gives four values, the
                // third Null, and an empty text gives a single Null.
                for (const QString& parte : linha->text().split(QLatin1Char(';')))
                    c.Values.push_back(texto(parte));
            } else {
                c.Values.push_back(texto(linha->text()));
            }
        } else if (auto* marca = qobject_cast<QCheckBox*>(e)) {
            // The stored value and the shown text differ for check boxes and value lists, so these
            // two kinds also fill DisplayValues.
            c.Values.push_back(Variant(marca->isChecked() ? campo->Marcado : campo->Desmarcado));
            c.DisplayValues << (marca->isChecked() ? QStringLiteral("Sim") : QString::fromUtf8("Não"));
        } else if (auto* lista = qobject_cast<QComboBox*>(e)) {
            c.Values.push_back(lista->currentIndex() < 0 ? Variant::Null() : Variant(lista->currentData().toString()));
            c.DisplayValues << lista->currentText();
        } else if (auto* data = qobject_cast<QDateEdit*>(e)) {
            const QDate d = data->date();
            // Built from year, month and day alone, so an edited date carries no time of day.
            c.Values.push_back(Variant::FromDateTime(EncodeDate(d.year(), d.month(), d.day())));
        } else {
            c.Values.push_back(Variant::Null());
        }
    }
    // An untouched row returns its loaded condition whole, so opening and reading a filter does
    // not alter value kinds, times or display texts that the editors can't show.
    const auto o = origens_.find(item);
    if (o != origens_.end() && MesmosValores(o->second, c))
        return o->second;
    return c;
}

TGridFilterCriteria TFiltroEditor::Criteria() const
{
    TGridFilterCriteria criteria;
    criteria.Root() = Le(Raiz());
    return criteria;
}

void TFiltroEditor::Carrega(QTreeWidgetItem* grupo, const TGridFilterItem& item)
{
    // Rows are added in stored order, and a subgroup's row is created before the recursion because
    // its children need it as parent.
    for (const TGridFilterItem& filho : item.Items) {
        if (filho.IsGroup)
            Carrega(NovoGrupo(grupo, filho.BoolOperator), filho);
        else if (IndiceCampo(filho.ItemName) >= 0)
            NovaCondicao(grupo, &filho);
    }
}

void TFiltroEditor::SetCriteria(const TGridFilterCriteria& criteria)
{
    // Does the work of Clear, but the root takes the operator of the criteria's root instead of
    // fboAnd.
    origens_.clear();
    arvore_->clear();
    Carrega(NovoGrupo(nullptr, criteria.Root().BoolOperator), criteria.Root());
}

QTreeWidgetItem* TFiltroEditor::GrupoAtual() const
{
    QTreeWidgetItem* atual = arvore_->currentItem();
    if (!atual)
        return Raiz();
    if (atual->data(colItem, kTipoRole).toString() == QLatin1String("g"))
        return atual;
    // A condition can't hold rows, so a new row becomes its sibling, placed last in the same
    // group.
    return atual->parent() ? atual->parent() : Raiz();
}

QTreeWidgetItem* TFiltroEditor::AdicionaCondicao()
{
    QTreeWidgetItem* item = NovaCondicao(GrupoAtual(), nullptr);
    arvore_->setCurrentItem(item);
    return item;
}

QTreeWidgetItem* TFiltroEditor::AdicionaGrupo()
{
    QTreeWidgetItem* grupo = NovoGrupo(GrupoAtual(), fboAnd);
    // A group starts with one condition to fill.
    QTreeWidgetItem* item = NovaCondicao(grupo, nullptr);
    // The new condition becomes current, not the group, so a following add still lands inside the
    // new group.
    arvore_->setCurrentItem(item);
    return grupo;
}

void TFiltroEditor::RemoveAtual()
{
    QTreeWidgetItem* atual = arvore_->currentItem();
    if (!atual || atual == Raiz())
        return;
    // Deleting a row deletes its whole subtree, so the entries of nested conditions must be
    // dropped too. The lambda is held in a std::function so that it can call itself.
    std::function<void(QTreeWidgetItem*)> esquece = [&](QTreeWidgetItem* item) {
        origens_.erase(item);
        for (int i = 0; i < item->childCount(); ++i)
            esquece(item->child(i));
    };
    // Has to precede the delete, since it walks the children that the delete destroys.
    esquece(atual);
    delete atual;
}

void TFiltroEditor::FocaPrimeiraCondicao()
{
    // Searches depth first in display order: a subgroup is searched completely before the row
    // below it, and a subgroup without conditions is passed over.
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> primeira = [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* filho = item->child(i);
            if (filho->data(colItem, kTipoRole).toString() == QLatin1String("c"))
                return filho;
            if (QTreeWidgetItem* achada = primeira(filho))
                return achada;
        }
        return nullptr;
    };
    arvore_->setFocus();
    // With no condition in the tree the current row stays as it was, and only the focus moves.
    if (QTreeWidgetItem* item = primeira(Raiz()))
        arvore_->setCurrentItem(item);
}
