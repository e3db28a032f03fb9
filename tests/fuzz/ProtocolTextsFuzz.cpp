// Any text must be read without a crash or an out-of-bounds read: the first byte picks
// the reader, the rest is the text (UTF-8, or Latin-1 for the transport text).
#include "messaging/UProtMsg.h"
#include "platform/dataset/DataSet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const qsizetype len = static_cast<qsizetype>(size - 1);
    switch (data[0] % 4) {
    case 0: {
        TProtMsg m;
        m.FromText(QString::fromUtf8(text, len));
        TProtMsg again;
        again.FromText(m.ToText());
        break;
    }
    case 1: {
        TProClienteDescricao d;
        d.FromText(QString::fromUtf8(text, len));
        TProClienteDescricao again;
        again.FromText(d.ToText());
        break;
    }
    case 2: {
        TMemTable t;
        try {
            TZEQFDTransport::ConvertFromString(&t, QString::fromLatin1(text, len));
            (void)TZEQFDTransport::ConvertToString(&t);
        } catch (const Exception&) {
        }
        break;
    }
    case 3: {
        // The table document alone, wrapped as a writer would, to reach the row reader.
        TMemTable t;
        try {
            TZEQFDTransport::ConvertFromString(&t, QString::fromLatin1(QByteArray(text, len).toBase64()));
        } catch (const Exception&) {
        }
        break;
    }
    }
    return 0;
}
