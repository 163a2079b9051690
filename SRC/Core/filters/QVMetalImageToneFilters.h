#pragma once

#include <array>
#include <memory>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The one-kernel tone and edge nodes: each reads its input at texture 1 and writes texture 0 with the base's
// sampler, and carries its parameters as single floats, each in a 4-byte buffer of its own (buffer index =
// position), made on the first frame and rewritten every frame. Made with create() (null without the
// kernel); shared by owner and graph; used on the render queue; setters take the node's lock.
template <size_t N>
class QVMetalImageScalarFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageScalarFilter(Token t, const char* kernel) : QVMetalImageOutput(t), kernel_(kernel) {}
    // Parameter buffer i (null until the first frame).
    std::shared_ptr<gpu::Buffer> parameterBuffer(size_t i) const;

protected:
    bool loadCPS() override { return loadComputePipeline(kernel_); }
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
    // The float that buffer i carries this frame (under the node's lock).
    virtual float bufferValue(size_t i) const = 0;

private:
    const char* kernel_;
    std::array<std::shared_ptr<gpu::Buffer>, N> buffers_;
};

// Shadows (0 keeps them; positive lifts the dark parts) and highlights (1.0 keeps them; lower pulls the
// bright parts down). Buffer 0 shadows, buffer 1 highlights.
class QVMetalImageHighLightShadowFilter : public QVMetalImageScalarFilter<2> {
public:
    explicit QVMetalImageHighLightShadowFilter(Token t)
        : QVMetalImageScalarFilter<2>(t, "QVMetalImageHighLightShadowFilter")
    {
    }
    static std::shared_ptr<QVMetalImageHighLightShadowFilter> create() { return make<QVMetalImageHighLightShadowFilter>(); }
    float shadows() const;
    void setShadows(float shadows);
    float highlights() const;
    void setHighlights(float highlights);
    std::shared_ptr<gpu::Buffer> shadowBuffer() const { return parameterBuffer(0); }
    std::shared_ptr<gpu::Buffer> highLightBuffer() const { return parameterBuffer(1); }

protected:
    float bufferValue(size_t i) const override { return i == 0 ? shadows_ : highlights_; }

private:
    float shadows_ = 0;
    float highlights_ = 1.0f;
};

// Colour temperature in kelvin (5000 keeps the picture; 0 counts as 5000; lower looks cooler, higher
// warmer) and tint (0 keeps it). Buffer 0 the temperature term: (t - 5000) x 0.0004 below 5000,
// x 0.00006 from 5000 up; buffer 1 tint / 100.
class QVMetalImageWhiteBalanceFilter : public QVMetalImageScalarFilter<2> {
public:
    explicit QVMetalImageWhiteBalanceFilter(Token t) : QVMetalImageScalarFilter<2>(t, "MetalImageWhiteBalanceFilter") {}
    static std::shared_ptr<QVMetalImageWhiteBalanceFilter> create() { return make<QVMetalImageWhiteBalanceFilter>(); }
    float temperature() const;
    void setTemperature(float temperature);
    float tint() const;
    void setTint(float tint);
    static float temperatureTerm(float temperature);
    std::shared_ptr<gpu::Buffer> temperatureBuffer() const { return parameterBuffer(0); }
    std::shared_ptr<gpu::Buffer> tintBuffer() const { return parameterBuffer(1); }

protected:
    float bufferValue(size_t i) const override { return i == 0 ? temperatureTerm(temperature_) : tint_ / 100.0f; }

private:
    float temperature_ = 5000.0f;
    float tint_ = 0;
};

// Contrast as a factor on the distance from mid-grey (1.0 keeps the picture). Buffer 0.
class QVMetalImageContrastFilter : public QVMetalImageScalarFilter<1> {
public:
    explicit QVMetalImageContrastFilter(Token t) : QVMetalImageScalarFilter<1>(t, "MetalImageContrastFilter") {}
    static std::shared_ptr<QVMetalImageContrastFilter> create() { return make<QVMetalImageContrastFilter>(); }
    double contrast() const;
    void setContrast(double contrast);
    std::shared_ptr<gpu::Buffer> buffer() const { return parameterBuffer(0); }
    // Builds the kernel's pipeline ahead of use, in the background.
    static void initialize1();

protected:
    float bufferValue(size_t) const override { return float(contrast_); }

private:
    double contrast_ = 1.0;
};

// Brightness as an amount added to every channel (0 keeps the picture). Buffer 0.
class QVMetalImageBrightnessFilter : public QVMetalImageScalarFilter<1> {
public:
    explicit QVMetalImageBrightnessFilter(Token t) : QVMetalImageScalarFilter<1>(t, "MetalImageBrightnessFilter") {}
    static std::shared_ptr<QVMetalImageBrightnessFilter> create() { return make<QVMetalImageBrightnessFilter>(); }
    double brightness() const;
    void setBrightness(double brightness);
    std::shared_ptr<gpu::Buffer> buffer() const { return parameterBuffer(0); }

protected:
    float bufferValue(size_t) const override { return float(brightness_); }

private:
    double brightness_ = 0;
};

// Non-maximum suppression along the gradient of a Sobel edge map, kept between a lower and an upper
// threshold (0.1 and 0.4). Buffer 0 upper, buffer 1 lower.
class QVMetalImageMaximumSuppressionFilter : public QVMetalImageScalarFilter<2> {
public:
    explicit QVMetalImageMaximumSuppressionFilter(Token t)
        : QVMetalImageScalarFilter<2>(t, "kDirectionalNonmaximumSuppression")
    {
    }
    static std::shared_ptr<QVMetalImageMaximumSuppressionFilter> create()
    {
        return make<QVMetalImageMaximumSuppressionFilter>();
    }
    float upperThreshold() const;
    void setUpperThreshold(float v);
    float lowerThreshold() const;
    void setLowerThreshold(float v);
    std::shared_ptr<gpu::Buffer> upperThresholdBuffer() const { return parameterBuffer(0); }
    std::shared_ptr<gpu::Buffer> lowerThresholdBuffer() const { return parameterBuffer(1); }

protected:
    float bufferValue(size_t i) const override { return i == 0 ? upper_ : lower_; }

private:
    float upper_ = 0.4f;
    float lower_ = 0.1f;
};

// The parameterless edge and mask steps, each with its own kernel and the base's bindings.
// Sobel edges: red the gradient's size, green and blue its direction (0.5 is none).
class QVMetalImageSobelEdgeDetectionFilter : public QVMetalImageScalarFilter<0> {
public:
    explicit QVMetalImageSobelEdgeDetectionFilter(Token t)
        : QVMetalImageScalarFilter<0>(t, "kDirectionalSobelEdgeDetection")
    {
    }
    static std::shared_ptr<QVMetalImageSobelEdgeDetectionFilter> create()
    {
        return make<QVMetalImageSobelEdgeDetectionFilter>();
    }

protected:
    float bufferValue(size_t) const override { return 0; }
};

// Each texel becomes the brightest of itself and its eight neighbours (widens thin edge lines).
class QVMetalImageNearbyTexelSamplingFilter : public QVMetalImageScalarFilter<0> {
public:
    explicit QVMetalImageNearbyTexelSamplingFilter(Token t) : QVMetalImageScalarFilter<0>(t, "kNearbyTexelSamplingFilter") {}
    static std::shared_ptr<QVMetalImageNearbyTexelSamplingFilter> create()
    {
        return make<QVMetalImageNearbyTexelSamplingFilter>();
    }

protected:
    float bufferValue(size_t) const override { return 0; }
};

// The outline of a mask: white where the alpha changes within a texel's neighbourhood, clear elsewhere.
class QVMetalImageOutlineFilter : public QVMetalImageScalarFilter<0> {
public:
    explicit QVMetalImageOutlineFilter(Token t) : QVMetalImageScalarFilter<0>(t, "MetalImageOutlineFilter") {}
    static std::shared_ptr<QVMetalImageOutlineFilter> create() { return make<QVMetalImageOutlineFilter>(); }

protected:
    float bufferValue(size_t) const override { return 0; }
};

// Feathers a mask: a soft 5 x 5 average, so hard mask edges fade over a few texels.
class QVMetalImageFeatherFilter : public QVMetalImageScalarFilter<0> {
public:
    explicit QVMetalImageFeatherFilter(Token t) : QVMetalImageScalarFilter<0>(t, "QVMetalImageFeatherFilter") {}
    static std::shared_ptr<QVMetalImageFeatherFilter> create() { return make<QVMetalImageFeatherFilter>(); }

protected:
    float bufferValue(size_t) const override { return 0; }
};
