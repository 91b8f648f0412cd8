// The seed run of a fuzz target in the normal build: the empty input (as libFuzzer starts) and
// then every file named, or every file of every folder named, go once through the target, each
// in a buffer of its exact size. Finding no file fails the run: a target without seeds would
// test nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool ReadAll(const std::string& path, std::vector<char>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec)) {
            files.push_back(argv[i]);
            continue;
        }
        std::vector<std::string> in;
        for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
            if (e.is_regular_file()) in.push_back(e.path().string());
        if (ec) {
            std::fprintf(stderr, "%s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
        std::sort(in.begin(), in.end());
        files.insert(files.end(), in.begin(), in.end());
    }
    if (files.empty()) {
        std::fprintf(stderr, "no seed to run\n");
        return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
    for (const std::string& f : files) {
        std::vector<char> bytes;
        if (!ReadAll(f, &bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", f.c_str());
            return 1;
        }
        // A copy of the exact size, so that a read past the input's end reaches no slack.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
        std::printf("%s: %zu bytes\n", f.c_str(), bytes.size());
    }
    std::printf("%zu seeds\n", files.size());
    return 0;
}
