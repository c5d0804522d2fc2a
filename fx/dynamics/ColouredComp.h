// A detector-linked compressor followed by a colouring stage on each channel: the kinds give the
// stage's shape, fixed or taken from their parameters at each piece.
#pragma once

#include "fx/dynamics/ColourStage.h"
#include "fx/dynamics/LinkedComp.h"

namespace halvek::fx
{
template <int N> class ColouredComp : public LinkedComp<N>
{
public:
    using Params = typename LinkedComp<N>::Params;

    void prepare (double rate, int maximumBlock, int channels = 2) override
    {
        LinkedComp<N>::prepare (rate, maximumBlock, channels);
        colouring.prepare (rate);
    }

    void reset() noexcept override
    {
        LinkedComp<N>::reset();
        colouring.clear();
    }

    const ColourStage& colourStage() const noexcept { return colouring; }

    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return LinkedComp<N>::restsAfter (quietFrames) && colouring.atRest();
    }

protected:
    explicit ColouredComp (const Params& defaults) noexcept : LinkedComp<N> (defaults) {}

    // The colouring's shape for the piece about to be coloured (audio thread).
    virtual ColourStage::Shape colourShape() const noexcept = 0;

    void processPiece (float* left, float* right, int frames) noexcept override
    {
        this->renderPiece (left, right, frames);
        const auto shape = colourShape();
        colouring.process (left, frames, 0, shape);
        if (right != nullptr)
            colouring.process (right, frames, 1, shape);
    }

private:
    ColourStage colouring;
};
} // namespace halvek::fx
