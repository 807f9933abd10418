// Replays a sequence of module calls, written by an Octave test, on the
// substitute host, in one fresh load of the Linux build of the module, and
// writes back what each call returned, printed and raised. The Octave test
// makes the same calls on the Octave build and compares the two, bit for bit.
//
//   substitute_replay <module> <request file> <reply file>
//
// All numbers are native 64-bit: counts as unsigned integers, values as doubles.
// Request: the call count, then per call nlhs, nrhs and each input as
//   0 m n <m*n values>                                   (full)
//   1 m n nnz <n+1 column starts> <nnz rows> <nnz values> (sparse)
// Reply, per call: raised, the error text and the console text (each as its
// length and its bytes), the output count, then each output as m n <m*n values>.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "module_loader.h"
#include "substitute.h"

namespace {

enum : uint64_t { kFull = 0, kSparse = 1 };

class Reader {
public:
    explicit Reader(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_) throw std::runtime_error("cannot read " + path);
    }
    uint64_t count() { return read<uint64_t>(); }
    template <class T>
    std::vector<T> many(uint64_t n) {
        std::vector<T> v(n);
        if (n > 0) bytes(v.data(), n * sizeof(T));
        return v;
    }

private:
    template <class T>
    T read() {
        T v;
        bytes(&v, sizeof v);
        return v;
    }
    void bytes(void* to, uint64_t n) {
        if (!in_.read(static_cast<char*>(to), static_cast<std::streamsize>(n))) {
            throw std::runtime_error("request file ends early");
        }
    }
    std::ifstream in_;
};

class Writer {
public:
    explicit Writer(const std::string& path) : out_(path, std::ios::binary) {
        if (!out_) throw std::runtime_error("cannot write " + path);
    }
    void count(uint64_t v) { bytes(&v, sizeof v); }
    void text(const std::string& s) {
        count(s.size());
        bytes(s.data(), s.size());
    }
    void values(const std::vector<double>& v) { bytes(v.data(), v.size() * sizeof(double)); }
    void close() {
        out_.close();
        if (!out_) throw std::runtime_error("reply file not written");
    }

private:
    void bytes(const void* from, uint64_t n) { out_.write(static_cast<const char*>(from), static_cast<std::streamsize>(n)); }
    std::ofstream out_;
};

subhost::Array read_input(Reader& in) {
    const uint64_t kind = in.count();
    const uint64_t m = in.count();
    const uint64_t n = in.count();
    if (kind == kFull) return subhost::full(m, n, in.many<double>(m * n));
    if (kind != kSparse) throw std::runtime_error("unknown input kind");
    const uint64_t nnz = in.count();
    const std::vector<size_t> colStart = in.many<size_t>(n + 1);
    const std::vector<size_t> rowIndex = in.many<size_t>(nnz);
    return subhost::sparse_csc(m, n, colStart, rowIndex, in.many<double>(nnz));
}

void write_result(Writer& out, const subhost::Result& r) {
    out.count(r.raised ? 1 : 0);
    out.text(r.error);
    out.text(r.console);
    out.count(r.outputs.size());
    for (const subhost::Array& a : r.outputs) {
        out.count(a ? mxGetM(a.get()) : 0);
        out.count(a ? mxGetN(a.get()) : 0);
        if (a) out.values(subhost::values(a.get()));
    }
}

void replay(const std::string& module, const std::string& requestPath, const std::string& replyPath) {
    Reader in(requestPath);
    Writer out(replyPath);
    const LoadedModule loaded(module);
    const uint64_t calls = in.count();
    for (uint64_t k = 0; k < calls; ++k) {
        const int nlhs = static_cast<int>(in.count());
        const uint64_t nrhs = in.count();
        std::vector<subhost::Array> inputs;
        std::vector<const mxArray*> prhs;
        for (uint64_t i = 0; i < nrhs; ++i) {
            inputs.push_back(read_input(in));
            prhs.push_back(inputs.back().get());
        }
        write_result(out, loaded.call(nlhs, prhs));
    }
    out.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: substitute_replay <module> <request file> <reply file>\n";
        return 2;
    }
    subhost::console_echo(false);
    try {
        replay(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "substitute_replay: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
