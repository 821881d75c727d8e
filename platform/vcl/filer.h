#pragma once
// Defined properties of form streams: the values a component keeps in its form's data under its own
// names (raw data, flags), written and read through a filer.
//
// A property record is: int32 name length, the name, one kind byte (0 a flag, 1 raw data), then a
// flag byte, or an int32 length and the data. Records the reader does not know are skipped.

#include "platform/vcl/classes.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TFiler {
public:
    virtual ~TFiler() = default;
    // A flag property: write is asked for the value when has_data; read gets the stored value.
    virtual void DefineProperty(const std::string& name, const std::function<void(bool)>& read,
                                const std::function<bool()>& write, bool has_data) = 0;
    // A raw-data property: write puts the data into a stream; read gets a stream over the data.
    virtual void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>& write, bool has_data) = 0;
};

// Writes each defined property into a stream, in the order they are defined.
class TPropertyWriter : public TFiler {
public:
    explicit TPropertyWriter(TStream& out) : out_(out) {}
    void DefineProperty(const std::string& name, const std::function<void(bool)>& read,
                        const std::function<bool()>& write, bool has_data) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool has_data) override;

private:
    void header(const std::string& name, char kind);
    TStream& out_;
};

// Reads the records of a stream, then hands each defined property its record, in the order the
// component defines them. Raises EReadError for a damaged record.
class TPropertyReader : public TFiler {
public:
    explicit TPropertyReader(TStream& in);
    void DefineProperty(const std::string& name, const std::function<void(bool)>& read,
                        const std::function<bool()>& write, bool has_data) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool has_data) override;

private:
    struct record {
        char kind;
        std::vector<char> data;
    };
    std::map<std::string, record> records_;
};
