// The ".hmovie" container read in place: a 20-byte header ("HMV1", frame count, frames per second,
// width, height; little-endian) followed by length-prefixed image files. Every count and length is
// checked against the bytes that are really there before it is used, so damaged data gives an
// invalid movie or a shorter frame index and a text saying why, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvek
{
class MovieData
{
public:
    static constexpr std::size_t headerBytes = 20;

    struct Frame
    {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    // The bytes are not copied: they must outlive this object.
    MovieData (const void* data, std::size_t size);

    // Valid: a whole header with the magic, a frame count the data can hold at least the length
    // fields of, and frame count, width and height above zero.
    bool isValid() const { return problemText.empty(); }
    // Why the movie is invalid (empty when it is valid).
    const std::string& problem() const { return problemText; }

    // Header values; a count the data cannot hold is taken as 0. Frames per second below 1 count as 1.
    std::uint32_t frameCount() const { return frames; }
    std::uint32_t framesPerSecond() const { return fps; }
    std::int32_t width() const { return pictureWidth; }
    std::int32_t height() const { return pictureHeight; }

    // The record of frame i, indexing records lazily up to it. Empty when the data ends before it;
    // the index then stops growing and endProblem() says where the data ran out.
    Frame frame (std::size_t index);
    bool endReached() const { return atEnd; }
    const std::string& endProblem() const { return endText; }
    std::size_t indexedFrames() const { return index.size(); }

private:
    const std::uint8_t* bytes;
    std::size_t byteCount;
    std::uint32_t frames = 0;
    std::uint32_t fps = 24;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::string problemText;
    std::vector<Frame> index;
    std::size_t nextOffset = headerBytes;
    bool atEnd = false;
    std::string endText;
};
} // namespace halvek
