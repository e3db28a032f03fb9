// Test support: another client of a broker that publishes a batch of payloads from a thread
// of its own, straight over libmosquitto.
#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// Publishes every payload on one topic as fast as the broker takes them, on a session
// without the library's network thread, driven by a thread of its own that starts at once.
// Finished once a message of its own sent after the batch has come back: by then the broker
// has passed every payload on to its subscribers. With `handled` set it never gets more than
// `ahead` payloads beyond that count (a broker drops what a slow subscriber leaves queued
// past its bounds). Joined on destruction.
class TRawPublisher
{
public:
    struct Options
    {
        quint16 port = 0;
        QString user;     // empty: no login
        QString password;
        const std::atomic<int>* handled = nullptr;
        int ahead = 0;
        int timeoutMs = 60000;
    };

    TRawPublisher(const Options& options, const QString& topic, std::vector<QByteArray> payloads);
    ~TRawPublisher();
    TRawPublisher(const TRawPublisher&) = delete;
    TRawPublisher& operator=(const TRawPublisher&) = delete;

    bool Done() const;
    // Done with every payload passed on; false while running, on failure or on timeout.
    bool Ok() const;
    // Blocks the calling thread until done or timeoutMs; returns Ok().
    bool Wait(int timeoutMs) const;

private:
    bool Run(const QByteArray& topic, const std::vector<QByteArray>& payloads);

    const Options options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    bool done_ = false;
    bool ok_ = false;
    std::thread thread_; // last: it runs on the members above
};

} // namespace testsupport
