// A connection that forwards to another and counts the cursors it opens.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <memory>

namespace testsupport {

// Forwards to a real connection, counting the cursors it opens, those still open and
// their fetches.
class TCountingConnection : public TSqlConnection
{
public:
    // Keeps a reference and takes no ownership, so the real connection must outlive this wrapper.
    explicit TCountingConnection(TSqlConnection& real) : real_(real) {}

    // Counts calls, not rows: one Fetch that delivers 500 rows adds 1.
    int Fetches = 0;
    int Opened = 0;
    // Rises and falls with the lifetime of the cursor wrappers: after opening two and destroying
    // one, Opened is 2 and Live is 1.
    int Live = 0;

    TSqlEngine Engine() const override { return real_.Engine(); }
    const TSqlDialect& Dialect() const override { return real_.Dialect(); }
    void Open() override { real_.Open(); }
    void Close() override { real_.Close(); }
    bool Connected() const override { return real_.Connected(); }
    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override { return real_.Query(sql, params); }
    // Goes straight to the real connection, as Query does, so rows read this way leave all three
    // counters unchanged.
    void QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink) override
    {
        real_.QueryRows(sql, params, sink);
    }
    std::unique_ptr<TSqlCursor> OpenCursor(const QString& sql, const TSqlParams& params) override
    {
        class TCounted : public TSqlCursor
        {
        public:
            TCounted(std::unique_ptr<TSqlCursor> real, TCountingConnection& owner) : real_(std::move(real)), owner_(owner)
            {
                ++owner_.Opened;
                ++owner_.Live;
            }
            // Writes to the owner, so every cursor must be destroyed before the counting
            // connection that opened it.
            ~TCounted() override { --owner_.Live; }
            const std::vector<TSqlColumn>& Columns() const override { return real_->Columns(); }
            int Fetch(int count, TSqlRowSink& sink) override
            {
                // Counted before forwarding, so a fetch that throws is included.
                ++owner_.Fetches;
                return real_->Fetch(count, sink);
            }
            bool AtEnd() const override { return real_->AtEnd(); }

        private:
            // Owned here, so the real cursor is released along with its wrapper, just after Live
            // has dropped.
            std::unique_ptr<TSqlCursor> real_;
            TCountingConnection& owner_;
        };
        // The real cursor is opened before the wrapper is constructed; if that throws, Opened and
        // Live stay as they were.
        return std::make_unique<TCounted>(real_.OpenCursor(sql, params), *this);
    }
    int Execute(const QString& sql, const TSqlParams& params = {}) override { return real_.Execute(sql, params); }
    void StartTransaction() override { real_.StartTransaction(); }
    void Commit() override { real_.Commit(); }
    void Rollback() override { real_.Rollback(); }
    bool InTransaction() const override { return real_.InTransaction(); }
    QStringList TableNames() override { return real_.TableNames(); }
    std::vector<TSqlColumn> TableColumns(const QString& table) override { return real_.TableColumns(table); }
    QStringList PrimaryKey(const QString& table) override { return real_.PrimaryKey(table); }

private:
    TSqlConnection& real_;
};

} // namespace testsupport
