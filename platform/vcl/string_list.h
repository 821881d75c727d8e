#pragma once
// TStrings: an ordered list of UTF-8 lines, as item lists of combo boxes and grids hold them.

#include <functional>
#include <string>
#include <vector>

class TStrings {
public:
    virtual ~TStrings() = default;

    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EStringListError (an Exception) for an index outside the list.
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& s);
    const std::string& operator[](int index) const { return Strings(index); }
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    int IndexOf(const std::string& s) const;
    void Assign(const TStrings& other);
    // The lines joined with CR LF after each.
    std::string Text() const;
    void SetText(const std::string& text);

    // Runs after every change; for the control that shows the list.
    std::function<void()> OnChange;

private:
    void changed() {
        if (OnChange) OnChange();
    }
    void check(int index) const;
    std::vector<std::string> items_;
};

class TStringList : public TStrings {};
