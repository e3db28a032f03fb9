// A grid over a client dataset reading a 30-row SQLite table in packets of 10, shown
// offscreen low enough that the first packet fills more than the view.
#pragma once
#include "platform/dataset/Provider.h"
#include "platform/dataset/Query.h"
#include "platform/sql/QtSqlConnection.h"

#include "tests/platform/ui/grid/GridFixture.h"
#include "tests/support/CountingConnection.h"

namespace gridtest {

// Loads a grid packet by packet, so tests can watch what is fetched and when. Rows travel from an
// in-memory SQLite table through a counting connection, a query and a provider to the client
// dataset, and from there through the data source to the view. SetUp links that chain before
// opening the dataset, and TearDown takes it apart from the view down.
struct PacketGridFixture : ::testing::Test
{
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope{dialogs};
    std::unique_ptr<TQtSqlConnection> db;
    std::unique_ptr<testsupport::TCountingConnection> counting;
    TSQLQuery query;
    TDataSetProvider provider;
    TClientDataSet ds;
    TDataSource source;
    std::unique_ptr<TGridView> view;

    void SetUp() override
    {
        TSqlConnectionSettings s;
        s.Engine = TSqlEngine::Sqlite;
        s.Database = QStringLiteral(":memory:");
        db = std::make_unique<TQtSqlConnection>(s);
        db->Open();
        db->Execute("create table TPROD (CODIGO integer not null primary key, NOME varchar(40), GRUPO varchar(10))");
        for (int i = 1; i <= 30; ++i)
            db->Execute("insert into TPROD values (:C, :N, :G)",
                        {{"C", Variant(i), ftInteger},
                         {"N", Variant(QStringLiteral("Produto %1").arg(i)), ftString},
                         {"G", Variant(QString::fromUtf8(kGroups[(i - 1) % 4])), ftString}});
        // Wrapped only now, so the statements that create and fill the table go straight to db and
        // are not counted. It has to wrap this same connection, because a :memory: database
        // belongs to the connection that opened it.
        counting = std::make_unique<testsupport::TCountingConnection>(*db);
        query.SetConnection(counting.get());
        query.SetSQL("select CODIGO, NOME, GRUPO from TPROD order by CODIGO");
        provider.SetDataSet(&query);
        ds.SetProvider(&provider);
        // Set before Open, so that the first fetch already stops at 10 of the 30 rows.
        ds.SetPacketRecords(10);
        ds.Open();
        source.SetDataSet(&ds);
        view = ShowGrid(source, 400, 160);
    }
    void TearDown() override
    {
        // The view goes first, while the dataset it reads is still open.
        view.reset();
        // Objects released with deleteLater are destroyed here, before the datasets and the
        // connection close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ds.Close();
        query.Close();
        db->Close();
    }
    TGridDataModel* Model() const { return view->Model(); }
    QTreeView* Tree() const { return view->TreeView(); }
    TGridColumn* Col(const char* field) const { return view->ColumnByFieldName(QString::fromLatin1(field)); }
};

} // namespace gridtest
