/*
 * TPropertyWriter writes one record for each defined property straight into its stream, skipping
 * those without data or a write callback. TPropertyReader parses the whole stream in its
 * constructor into a map keyed by name. The component's later Define calls can therefore ask in
 * any order, and each finds its record only when the stored kind matches.
 */
#include "platform/vcl/filer.h"

#include <cstdint>

void TPropertyWriter::header(const std::string& name, char kind) {
    // The length is written as the int32's bytes in the machine's own order; no terminator follows
    // the name.
    const std::int32_t n = std::int32_t(name.size());
    out_.WriteBuffer(&n, sizeof n);
    out_.WriteBuffer(name.data(), n);
    out_.WriteBuffer(&kind, 1);
}

void TPropertyWriter::DefineProperty(const std::string& name, const std::function<void(bool)>&,
                                     const std::function<bool()>& write, bool has_data) {
    // The read callback is unused when writing.
    if (!has_data || !write) return;
    header(name, 0);
    const char v = write() ? 1 : 0;
    out_.WriteBuffer(&v, 1);
}

void TPropertyWriter::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>&,
                                           const std::function<void(TStream&)>& write, bool has_data) {
    if (!has_data || !write) return;
    // The data is gathered first because its length must precede it. Empty data writes a zero
    // length and no bytes.
    TMemoryStream data;
    write(data);
    header(name, 1);
    const std::int32_t n = std::int32_t(data.Size());
    out_.WriteBuffer(&n, sizeof n);
    if (n) out_.WriteBuffer(data.Memory(), n);
}

TPropertyReader::TPropertyReader(TStream& in) {
    std::int32_t n = 0;
    // The loop ends when a full length can no longer be read. This is the end of the stream,
    // including a trailing fragment of one to three bytes.
    while (in.Read(&n, sizeof n) == int(sizeof n)) {
        if (n < 0 || n > 1024) throw EReadError("Bad property name");
        std::string name(std::size_t(n), '\0');
        in.ReadBuffer(name.data(), n);
        record r;
        in.ReadBuffer(&r.kind, 1);
        // Flag records carry exactly one byte, so the flag lands in data like raw data does.
        std::int32_t size = 1;
        if (r.kind == 1) {
            in.ReadBuffer(&size, sizeof size);
            // The length is checked against the bytes left, so a damaged length cannot claim more
            // than the stream holds.
            if (size < 0 || size > in.Size() - in.Position()) throw EReadError("Bad property data");
        } else if (r.kind != 0) {
            throw EReadError("Bad property kind");
        }
        r.data.resize(std::size_t(size));
        if (size) in.ReadBuffer(r.data.data(), size);
        // A name that appears twice keeps its last record.
        records_[name] = std::move(r);
    }
}

void TPropertyReader::DefineProperty(const std::string& name, const std::function<void(bool)>& read,
                                     const std::function<bool()>&, bool) {
    auto it = records_.find(name);
    if (it == records_.end() || it->second.kind != 0 || !read) return;
    // A kind-0 record always holds one byte, so at(0) exists.
    read(it->second.data.at(0) != 0);
}

void TPropertyReader::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                                           const std::function<void(TStream&)>&, bool) {
    auto it = records_.find(name);
    if (it == records_.end() || it->second.kind != 1 || !read) return;
    // The record is copied into a fresh stream at position 0, so read sees only this record's
    // bytes; an empty record gives an empty stream.
    TMemoryStream data;
    if (!it->second.data.empty()) data.WriteBuffer(it->second.data.data(), int(it->second.data.size()));
    data.SetPosition(0);
    read(data);
}
