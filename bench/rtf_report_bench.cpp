// A report of N clips from a one-page RTF template, built from its files as CRTFReport does: the cost
// per data record must not grow with the number of records (compare the per-record times of 100 and
// 10,000 records).

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "console/controls/rtf_report.h"
#include "tests/temp_folder.h"

namespace {

// Fields are named between # signs. The table row lies between the two {#D1#\par } groups, and its
// fields (N, CDATE, CTIME, SPEED, DIR, FILE) are exactly the ones data_file writes with level 1;
// the header and footer fields are written with level 0.
const char* const page_template =
    R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fmodern\fcharset0 Courier New;}}
{\colortbl;\red0\green0\blue0;\red200\green0\blue0;}
\paperw11906\paperh16838\margl1134\margr850\margt1134\margb1134
\pard\qc\b\f0\fs32 Clips recorded at #PLACE#\b0\par
\pard\fs20 Printed #DATE# #TIME#, speed limit #LIMIT# km/h, operator #OPERATOR#\par
\pard\par
{\trowd\cellx1200\cellx3000\cellx4800\cellx6400\cellx8000\cellx9600
\intbl\b No.\cell Date\cell Time\cell Speed\cell Direction\cell Clip\cell\b0\row}
{#D1#\par }{\trowd\cellx1200\cellx3000\cellx4800\cellx6400\cellx8000\cellx9600
\intbl #N#\cell #CDATE#\cell #CTIME#\cell {\cf2 #SPEED#}\cell #DIR#\cell {\f1 #FILE#}\cell\row}
{#D1#\par }\pard\par
Clips in this report: #COUNT#. Highest speed: #MAX# km/h.\par
Checked by: ____________________ (#CHECKER#)\par
}
)";

// Writes the level-0 header fields, then one line of six level-1 fields per record, then the
// level-0 closing fields. i % 50 keeps the minutes between 10 and 59, and i % 40 gives speeds from
// 61 to 100, which matches MAX. For record 7 the minutes are 17 and the speed is 68.
std::string data_file(int records) {
    std::string d = "# clips\n|0:PLACE:Main road, km 12|0:LIMIT:60\n|0:OPERATOR:Petrov\n";
    for (int i = 1; i <= records; ++i) {
        const std::string n = std::to_string(i);
        d += "|1:N:" + n + "|1:CDATE:05.03.2024|1:CTIME:14:" + std::to_string(10 + i % 50) +
             "|1:SPEED:" + std::to_string(61 + i % 40) + "|1:DIR:away|1:FILE:clips\\2024\\03\\05\\clip" + n +
             ".avi\n";
    }
    d += "|0:COUNT:" + std::to_string(records) + "\n|0:MAX:100\n|0:CHECKER:Sidorov\n";
    return d;
}

void merge_records(benchmark::State& state) {
    const int records = int(state.range(0));
    tvx::test::temp_folder folder;
    std::ofstream(folder / "page.rtf", std::ios::binary) << page_template;
    std::ofstream(folder / "clips.dat", std::ios::binary) << data_file(records);
    // The report object is built once, and each iteration merges the whole file again, overwriting
    // report.rtf.
    CRTFReport report(nullptr);
    for (auto _ : state)
        report.Create(folder / "clips.dat", folder / "page.rtf", folder / "report.rtf");
    state.SetItemsProcessed(state.iterations() * records);
    // kIsRate divides the record count by the elapsed time, and kInvert turns that into seconds
    // per record. For example, 10,000 records taking 50 ms per iteration give 5 µs per record.
    state.counters["per_record"] = benchmark::Counter(
        double(state.iterations()) * records, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

} // namespace

BENCHMARK(merge_records)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
