// The response reader fed arbitrary bytes in arbitrary chunks: it must end in a
// reply or a known failure, give the same result however the bytes are cut, and
// keep within its bounds.
#include "texts/Texts.h"
#include "update/ResponseReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the chunk size, the rest is the reply.
    const size_t chunk = 1 + data[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size - 1);

    ResponseReader::Limits small;
    small.maxLine = 256;
    small.maxHeaderBlock = 1024;
    small.maxHeaderLines = 8;
    small.maxBodyKept = 512;

    ResponseReader whole(small), cut(small);
    whole.feed(bytes, n);
    for (qsizetype i = 0; i < n; i += qsizetype(chunk))
        cut.feed(bytes + i, std::min<qsizetype>(qsizetype(chunk), n - i));
    whole.finish();
    cut.finish();

    using S = ResponseReader::State;
    for (const ResponseReader* r : {&whole, &cut}) {
        if (r->state() != S::Complete && r->state() != S::Failed)
            std::abort();
        if (r->state() == S::Failed && r->error() != QString::fromUtf8(Texts::kReplyLineTooLong) &&
            r->error() != QString::fromUtf8(Texts::kReplyHeaderTooLarge))
            std::abort();
        if (r->header().size() > small.maxHeaderBlock || r->body().size() > small.maxBodyKept)
            std::abort();
    }
    if (whole.state() != cut.state() || whole.header() != cut.header() ||
        whole.body() != cut.body() || whole.statusCode() != cut.statusCode())
        std::abort();
    return 0;
}
