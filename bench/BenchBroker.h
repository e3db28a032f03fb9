// The private broker of a messaging benchmark.
#pragma once
#include "tests/support/MosquittoBroker.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace bench {

// A fresh broker for one measured run, so neither side inherits the other's broker state;
// its queues are unbounded, so it holds a whole flood for a receiver that does not read yet.
inline std::unique_ptr<testsupport::TMosquittoBroker> FreshBroker()
{
    testsupport::TMosquittoBroker::Options o;
    o.extraConfig << QStringLiteral("max_queued_messages 0");
    auto b = std::make_unique<testsupport::TMosquittoBroker>(o);
    if (!b->Start()) {
        std::fprintf(stderr, "broker: %s\n", qPrintable(b->Error()));
        std::exit(1);
    }
    return b;
}

} // namespace bench
