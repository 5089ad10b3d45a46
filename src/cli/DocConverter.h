#pragma once

#include <string>

#include "streams/FileInputStream.h"
#include "streams/FileOutputStream.h"

namespace vel {

// Owns the two files of one conversion. Files are opened by open(), not by
// the constructor; destruction closes the output, then the input.
class AbstractConverter {
public:
    // companionDir may be null: no companion directory.
    AbstractConverter(const char* inputPath, const char* outputPath, const char* companionDir);
    ~AbstractConverter();
    AbstractConverter(const AbstractConverter&) = delete;
    AbstractConverter& operator=(const AbstractConverter&) = delete;

    virtual bool isInputFile(const char* path) = 0;
    virtual bool toDatabase(const char* title) = 0;
    virtual bool toRtf() = 0;

    // Code 7 when input and output are the same file, 2 when either cannot
    // be opened; code 0 and true otherwise.
    [[nodiscard]] bool open();

protected:
    std::string inputPath;
    std::string outputPath;
    std::string companionDir;  // empty: none
    FileInputStream input;
    FileOutputStream output;
};

class DocConverter : public AbstractConverter {
public:
    using AbstractConverter::AbstractConverter;

    bool isInputFile(const char* path) override;
    bool toDatabase(const char* title) override;
    bool toRtf() override;

    // The RTF-to-document job.
    bool toDatabase(const char* title, bool compress, bool preserveStylesheet,
                    bool preservePictures, bool setPosition, int position, bool keepSideRecords);
};

// The path of the ".dat" companion database of referencePath; directory may be
// null or empty.
std::string companionPath(const std::string& referencePath, const char* directory);

// The same file under two names (./a, a hard or symbolic link) is detected by
// identity; a path that does not exist yet cannot be the other file.
bool isSameFile(const std::string& a, const std::string& b);

// The jobs the command line runs; each answers true on success and leaves its
// code in errorCode().
bool convertRtfToDoc(const char* input, const char* output, const char* companionDir,
                     const char* title, bool compress, bool preserveStylesheet,
                     bool preservePictures, bool setPosition, int position, bool keepSideRecords);
bool compressDocFile(const char* path);
bool convertDocToRtf(const char* input, const char* output, const char* companionDir);

}  // namespace vel
