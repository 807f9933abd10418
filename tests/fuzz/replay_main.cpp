// The plain driver of a fuzz target, built without libFuzzer: feeds every
// file of the folders (or the files) it is given to the target's entry
// point, in name order, so the ordinary build replays the kept corpus in
// seconds, and the coverage build measures what the corpus reaches.
//
//   fuzz_replay_<module> PATH...        replays each file
//   fuzz_replay_<module> --seeds DIR    writes the seed corpus into DIR
//
// The seeds are the module's documented call forms and the cases of the
// bad-input sweep (every slot replaced in turn), in the harness's encoding,
// for each of its call forms.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::vector<fs::path> files_of(const std::vector<std::string>& paths) {
    std::vector<fs::path> files;
    for (const std::string& p : paths) {
        if (!fs::is_directory(p)) {
            files.emplace_back(p);
            continue;
        }
        std::vector<fs::path> inDir;
        for (const fs::directory_entry& e : fs::directory_iterator(p))
            if (e.is_regular_file()) inDir.push_back(e.path());
        std::sort(inDir.begin(), inDir.end());
        files.insert(files.end(), inDir.begin(), inDir.end());
    }
    return files;
}

int replay(const std::vector<std::string>& paths) {
    const std::vector<fs::path> files = files_of(paths);
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    const fuzz::Outcomes& o = fuzz::outcomes();
    std::printf("%s: %zu inputs replayed: %llu refused, %llu interrupted, %llu solved (%llu compared with the core)\n",
                fuzz::target_module().name.c_str(), files.size(), static_cast<unsigned long long>(o.refused),
                static_cast<unsigned long long>(o.interrupted), static_cast<unsigned long long>(o.solved),
                static_cast<unsigned long long>(o.comparedWithCore));
    return files.empty() ? 1 : 0;
}

// --- the seeds

struct Seed {
    Bytes header = Bytes(fuzz::kHeaderBytes, 0);
    std::vector<Bytes> slots;
};

uint8_t special(double v) {
    const std::vector<double>& all = fuzz::special_values();
    for (size_t i = 0; i < all.size(); ++i)
        if (std::memcmp(&all[i], &v, sizeof v) == 0) return uint8_t(i);
    std::fprintf(stderr, "%g is not a special value\n", v);
    std::exit(1);
}

// Writes the seeds of one call form at a time: their kNrhs byte chooses it,
// and their names begin with its number where the module has several.
class SeedWriter {
public:
    explicit SeedWriter(const std::string& dir) : dir_(dir) { fs::create_directories(dir); }

    void use_form(size_t form) { form_ = form; }
    const fuzz::Form& form() const { return fuzz::target_module().forms[form_]; }

    Seed blank() const {
        Seed s{Bytes(fuzz::kHeaderBytes, 0), std::vector<Bytes>(slotCount(), Bytes{0})};
        s.header[fuzz::kNrhs] = fuzz::nrhs_byte_of_form(form_);
        return s;
    }

    void write(const std::string& name, const Seed& s) {
        Bytes bytes = s.header;
        for (const Bytes& field : s.slots) bytes.insert(bytes.end(), field.begin(), field.end());
        const std::string prefix =
            fuzz::target_module().forms.size() > 1 ? "form" + std::to_string(form_ + 1) + "-" : "";
        std::ofstream out(fs::path(dir_) / ("seed-" + prefix + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ++written_;
    }
    size_t written() const { return written_; }
    size_t slotCount() const { return form().slots.size(); }

private:
    std::string dir_;
    size_t form_ = 0;
    size_t written_ = 0;
};

// The documented forms: each form of x0, with and without either bound, one
// and two workers, one and two outputs, every dimension, no stored entry,
// no epoch, a threshold met at once, an interrupt before each of the first
// epochs, and the largest maxEpoch taken with an early stop.
void write_forms(SeedWriter& w) {
    for (uint8_t optional = 0; optional < 16; ++optional)
        for (uint8_t workers : {0, 1}) {
            Seed s = w.blank();
            s.header[fuzz::kOptional] = optional;
            s.header[fuzz::kWorkers] = workers;
            w.write("form-optional" + std::to_string(optional) + "-workers" + std::to_string(workers + 1), s);
        }
    const std::pair<fuzz::Header, int> variations[] = {{fuzz::kNlhs, 5}, {fuzz::kRows, 8},     {fuzz::kCols, 8},
                                                       {fuzz::kMaxEpoch, 8}, {fuzz::kThreshold, 8}, {fuzz::kInterrupt, 5},
                                                       {fuzz::kDensity, 4}, {fuzz::kWorkers, 4}};
    for (const auto& [field, count] : variations)
        for (int v = 1; v < count; ++v) {
            Seed s = w.blank();
            s.header[field] = uint8_t(v);
            w.write("form-header" + std::to_string(int(field)) + "-" + std::to_string(v), s);
        }
    const int epochs = fuzz::slot_of(w.form(), fuzz::Role::Epochs);
    if (epochs < 0) return;
    for (double maxEpoch : {0x1p59, 0x1p31 - 1}) {
        Seed s = w.blank();
        s.header[fuzz::kThreshold] = 1;  // met after the first epoch
        s.slots[size_t(epochs)] = {fuzz::kScalarSpecial, special(maxEpoch)};
        w.write("form-large-maxEpoch-" + std::to_string(uint64_t(maxEpoch)), s);
    }
}

// The sweep's cases: a call with every optional input given, two workers
// and three epochs, each slot replaced in turn; then wrong counts.
void write_sweep(SeedWriter& w) {
    Seed base = w.blank();
    base.header[fuzz::kWorkers] = 1;
    base.header[fuzz::kMaxEpoch] = 2;  // 3
    base.header[fuzz::kRows] = 4;  // 5
    base.header[fuzz::kCols] = 3;  // 4
    base.header[fuzz::kOptional] = 2 | 4 | 8;
    std::vector<std::pair<std::string, Bytes>> bad;
    for (uint8_t c = 0; c < fuzz::kClassCount; ++c) bad.push_back({"class" + std::to_string(c), {fuzz::kOtherClass, c}});
    bad.push_back({"complex", {fuzz::kComplex}});
    bad.push_back({"storage", {fuzz::kStorage}});
    bad.push_back({"nothing-stored", {fuzz::kNothingStored}});
    for (uint8_t shape = 0; shape < fuzz::kShapeCount; ++shape)
        bad.push_back({"shape" + std::to_string(shape), {fuzz::kShape, shape}});
    const double scalars[] = {NAN, INFINITY, -INFINITY, -1.0, -0.0, 0.0, 0.5, 1e18, 0x1p61, 0x1p63, 0x1p64, 1e300, -1e300};
    for (double v : scalars)
        bad.push_back({"scalar" + std::to_string(special(v)), {fuzz::kScalarSpecial, special(v)}});
    const double fills[] = {NAN, INFINITY, -INFINITY, 1e300};
    for (double v : fills)
        bad.push_back({"all" + std::to_string(special(v)), {fuzz::kFillSpecial, special(v)}});
    for (size_t slot = 0; slot < w.slotCount(); ++slot)
        for (const auto& [what, field] : bad) {
            Seed s = base;
            s.slots[slot] = field;
            w.write("sweep-input" + std::to_string(slot + 1) + "-" + what, s);
        }
    for (uint8_t nrhs : {1, 2, 5}) {
        Seed s = base;
        s.header[fuzz::kNrhs] = uint8_t(base.header[fuzz::kNrhs] + nrhs);
        w.write("sweep-inputs" + std::to_string(nrhs), s);
    }
    for (uint8_t nlhs : {1, 2, 3, 4}) {
        Seed s = base;
        s.header[fuzz::kNlhs] = nlhs;
        w.write("sweep-outputs" + std::to_string(nlhs), s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
        SeedWriter w(argv[2]);
        for (size_t form = 0; form < fuzz::target_module().forms.size(); ++form) {
            w.use_form(form);
            write_forms(w);
            write_sweep(w);
        }
        std::printf("%s: %zu seeds written to %s\n", fuzz::target_module().name.c_str(), w.written(), argv[2]);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH... | --seeds DIR\n", argv[0]);
        return 2;
    }
    return replay(std::vector<std::string>(argv + 1, argv + argc));
}
