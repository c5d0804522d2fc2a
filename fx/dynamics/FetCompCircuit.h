// The circuit of the FET compressor: a seven-parameter circuit model with the FET gain element,
// its fitted constants, and a post stage (output DC blocker, low shelf, low-frequency enhancer and
// its own dry/wet mix). FetComp owns one and feeds it.
#pragma once

#include "fx/dynamics/CircuitModule.h"

#include <array>
#include <cmath>
#include <vector>

namespace halvek::fx
{
class FetCompCircuit : public CircuitModule<7>
{
public:
    enum Param : int
    {
        input = 0,    // dB
        output = 1,   // dB
        attack = 2,   // position 1..7
        release = 3,  // position 1..7
        ratio = 4,    // index: 0..3 = 4, 8, 12, 20; 4 or more = "All"
        mix = 5,      // 0..1
        harmonics = 6 // dB; -24 or below switches the harmonics off
    };

    // Constants that differ between the normal ratios and "All".
    struct Column
    {
        double releaseMultiplier;
        double memoryFullScaleDb, memoryChargeTime, memoryDischargeTime, memoryRelease;
        double envelopeThreshold, envelopeRise, envelopeFall, envelopeRelease;
        GainElementSettings element; // its bendDb is also where the attack boost starts
    };

    struct Constants
    {
        double detectorAttack = 3.00985e-05, detectorRelease = 8.12155e-05;
        double scHighPassHz = 12.631;
        double scLowShelfHz = 110.349, scLowShelfDb = 0.193889;
        double scHighShelfHz = 14093.7, scHighShelfDb = 5.02907;
        double thresholdOffset = -23.436, thresholdPerOctave = -0.783298, allThreshold = -31.6179;
        double ratioScale = 8.94036, ratioExponent = 0.885016, allRatio = 5.68925;
        double knee = 11.3711, allKnee = 8.5735;
        double attackSlowest = 0.00433381, attackFastest = 2e-06, attackShape = 4.92923;
        double releaseSlowest = 0.191487, releaseFastest = 0.0134322, releaseShape = 2.21637;
        double thresholdShift = 0.00148595;
        double memoryThresholdScale = 2.43485, memoryThresholdExponent = 0.323968, allMemoryThreshold = 3.661;
        double attackBoostScale = 0.738352, attackBoostExponent = 1.20491;
        Column normal{1.0,
                      2.1199,
                      0.654524,
                      0.868514,
                      0.600718,
                      0.120765,
                      0.583296,
                      1.31765,
                      0.0767181,
                      {0.00636749, 1.94799, 0.25369, -0.018325, -0.000224439, 0.000404995, 0.000114254,
                       28.3294, 240.491, -4.77553, 1.81706, 2.33797, 0.0, 0.565356, 1.0}};
        Column all{0.583452,
                   0.503358,
                   0.6876,
                   0.207871,
                   0.0,
                   0.0,
                   0.5,
                   1.0,
                   0.0,
                   {0.245029, 1.78925, 0.14388, 0.00861784, 0.00735013, -0.000462178, -0.00238523, 6.78521,
                    469.806, 7.12633, 7.01156, 0.0, 0.0, 0.0, 1.0}};
        std::array<double, 4> ratios{4.0, 8.0, 12.0, 20.0};
        double outputDcHz = 9.0;
        double outputShelfHz = 178.0, outputShelfDb = -0.203723;
        double enhancerAmount = 0.03, enhancerHz = 30.0;
    };

    FetCompCircuit();

    virtual const Constants& fittedConstants() const noexcept;

    // The static gain with this circuit's own mix folded in.
    float gainReductionDb (float levelDb) const noexcept override;
    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

    // Attack and release times (s) of the timing network for the given positions and ratio index.
    double attackTime (float position) const noexcept;
    double releaseTime (float position, bool all) const noexcept;

protected:
    void computeSettings (const Params& p, CircuitSettings& s) const noexcept override;
    // The post stage's filters and the enhancer's envelope below −140 dBFS.
    bool stagesAtRest() const noexcept override
    {
        for (const auto& st : post)
            for (const float v : {st.dcIn, st.dcOut, st.s1, st.s2, st.low, st.envelope})
                if (!(std::abs (v) < 1e-7f))
                    return false;
        return true;
    }

private:
    struct PostState
    {
        float dcIn = 0.0f, dcOut = 0.0f, s1 = 0.0f, s2 = 0.0f, low = 0.0f, envelope = 0.0f;
    };

    float dcA = 1.0f, dcB = 0.0f;
    float enhancerAmount = 0.0f, enhancerLow = 0.0f, enhancerEnvelope = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<PostState, 2> post{};
    std::array<std::vector<float>, 2> dryLines;
    int position = 0;
};
} // namespace halvek::fx
