// A grid over an in-memory client dataset, shown offscreen, and key presses for it.
#pragma once
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridView.h"

#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace gridtest {

inline const char* const kGroups[] = {"Norte", "Sul", "Leste", "Oeste"};

// ID 1..rows, NOME "Cliente n", GRUPO cycling through four names, VALOR n * 1.5, ATIVO for even IDs.
inline void FillCustomers(TClientDataSet& ds, int rows)
{
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("NOME", ftString, 40);
    ds.FieldDefs().Add("GRUPO", ftString, 10);
    ds.FieldDefs().Add("VALOR", ftCurrency);
    ds.FieldDefs().Add("ATIVO", ftBoolean);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 1; i <= rows; ++i)
        ds.AppendRecord({Variant(i), Variant(QStringLiteral("Cliente %1").arg(i)), Variant(QString::fromUtf8(kGroups[(i - 1) % 4])),
                         Variant(i * 1.5), Variant(i % 2 == 0)});
    ds.EnableControls();
    ds.MergeChangeLog();
    ds.First();
}

inline void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

// A grid over the source with its default columns, shown and visible.
inline std::unique_ptr<TGridView> ShowGrid(TDataSource& source, int width, int height)
{
    auto view = std::make_unique<TGridView>();
    view->resize(width, height);
    view->SetDataSource(&source);
    view->Model()->CreateDefaultColumns();
    view->show();
    testsupport::ProcessEventsUntil([&] { return view->isVisible(); }, 5000);
    return view;
}

struct GridFixture : ::testing::Test
{
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope{dialogs};
    TClientDataSet ds;
    TDataSource source;
    std::unique_ptr<TGridView> view;

    void Build(int rows)
    {
        FillCustomers(ds, rows);
        source.SetDataSet(&ds);
        view = ShowGrid(source, 640, 400);
    }
    void TearDown() override
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TGridDataModel* Model() const { return view->Model(); }
    QTreeView* Tree() const { return view->TreeView(); }
    // The text a cell shows, by dataset row and field.
    QString Cell(int dataRow, const QString& field)
    {
        return Model()->IndexOfDataRow(dataRow, view->ColumnByFieldName(field)->Index()).data().toString();
    }
    void Select(int dataRow, const QString& field)
    {
        Tree()->setCurrentIndex(Model()->IndexOfDataRow(dataRow, view->ColumnByFieldName(field)->Index()));
    }
    // The grid as it is drawn (also written to ZEQ_SHOT_DIR when that names a folder): what a
    // test grabs it asserts.
    QImage Save(const QString& name)
    {
        QCoreApplication::sendPostedEvents(); // pending layouts
        return testsupport::SalvaTela(*view, name);
    }
    // Where a cell of the grid, or of a view inside it, or a widget lies in the picture.
    QRect InShot(const QImage& shot, const QModelIndex& i, const TGridView* in = nullptr) const
    {
        const QTreeView* t = (in ? in : view.get())->TreeView();
        return testsupport::RegiaoNaTela(shot, *view, *t->viewport(), t->visualRect(i));
    }
    QRect InShot(const QImage& shot, const QWidget& w) const { return testsupport::RegiaoNaTela(shot, *view, w); }
};

} // namespace gridtest
