#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "metal/QVMetalImageOutputProtocal.h"

namespace gpu {
class CommandBuffer;
class CommandQueue;
class ComputeCommandEncoder;
class Device;
class Library;
} // namespace gpu

// The base node of the picture graph: targets with locations, three input slots with frame checks, one
// compute pass per frame (kernel "MetalImageOutput", a copy of its input, by default) into its own BGRA
// output texture, fences between nodes, and the push of the output to its targets, which render in turn.
// A plain instance is the pass-through stage of a graph.
//
// Made only through create() / make<T>() (null when no pipeline can be built); shared by its producers and
// owner. Lives on its owner's serial render queue; completion handlers run on the device's completion
// thread. One lock per node guards all state below: renders, slot, target and frame-check operations,
// accessors and completions take it, always producer before consumer. The lock is not recursive: a public
// operation takes it and works through `...Locked` steps (and the render hooks), which expect it held and
// never call a public operation of the same node.
class QVMetalImageOutput : public QVMetalImageOutputProtocal {
protected:
    struct Token {
        explicit Token() = default;
    };

public:
    explicit QVMetalImageOutput(Token);
    ~QVMetalImageOutput() override;

    static std::shared_ptr<QVMetalImageOutput> create() { return make<QVMetalImageOutput>(); }
    // Makes a node of a subclass (whose constructor takes a Token) and loads its pipelines.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        auto node = std::make_shared<T>(Token{}, std::forward<Args>(args)...);
        if (!static_cast<QVMetalImageOutput*>(node.get())->init()) return nullptr;
        return node;
    }

    // The protocol.
    void addTarget(const QVMetalImageNode& target) override;
    void addTarget(const QVMetalImageNode& target, int64_t location) override;
    int64_t textureLocationForTarget(const QVMetalImageNode& target) const override;
    void removeTarget(const QVMetalImageNode& target) override;
    void removeAllTargets() override;
    int64_t nextAvailableTextureIndex() override { return 0; }

    void setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                         const QVMetalImageOutputProtocal* previousTarget) override;
    void clearTextureAtIndex(uint64_t index) override;
    void clearAllTextures() override;

    void disableFirstFrameCheck() override;
    void enableFirstFrameCheck() override;
    void disableSecondFrameCheck() override;
    void enableSecondFrameCheck() override;
    void disableThirdFrameCheck() override;
    void enableThirdFrameCheck() override;
    bool canRenderOneInputForTextureIndex(uint64_t index) override;
    bool canRenderTwoInputForTextureIndex(uint64_t index) override;
    bool canRenderThreeInputForTextureIndex(uint64_t index) override;

    void processImageWithHander(const QVMetalImageHander& hander) override;
    void processImageAtTime(const QVMediaTime& time, const QVMetalImageHander& hander) override;
    void renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex, const QVMetalImageHander& hander) override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    void renderToTextureAtTime(const QVMediaTime& time, const QVMetalImageHander& hander);
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, const QVMetalImageHander& hander);
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const QVMetalImageHander& hander) override;
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const std::shared_ptr<gpu::Texture>& outputTexture,
                                                 const QVMetalImageHander& hander) override;

    // Rounds to whole pixels (ties to even); 0 x 0 means 1920 x 1080. Makes a zero-filled BGRA output when
    // the size changes and passes the size on to the automatically sized targets of the last frame.
    void updateOutputSize(QSizeF size) override;
    void createBlankTextureWithOutputSize(QSizeF size) override;
    bool loadRPS() override { return false; }
    bool loadCPS() override;

    // Read-back of the output (valid from the callback of the frame's last node on).
    QByteArray data() override;
    bool data(uint8_t* bytes, size_t bytesPerRow, uint32_t width, uint32_t height) override;
    std::shared_ptr<PixelBuffer> pixbuffer() override;
    QImage image() override;
    QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture) override;
    QByteArray yData() override { return {}; }
    QByteArray uData() override { return {}; }
    QByteArray vData() override { return {}; }
    QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect) override;

    std::shared_ptr<gpu::Texture> outputTexture() const override;
    QSizeF outputSize() const override;
    bool needMipmapped() const override { return false; }
    std::shared_ptr<gpu::Texture> inputTexture1() const override;
    std::shared_ptr<gpu::Texture> inputTexture2() const override;
    std::shared_ptr<gpu::Texture> inputTexture3() const override;
    std::shared_ptr<gpu::RenderPipelineState> rps() const override;
    std::shared_ptr<gpu::ComputePipelineState> cps() const override;
    std::shared_ptr<gpu::SamplerState> sampler() const override;
    bool autoRender() const override;
    void setAutoRender(bool autoRender) override;
    QVFenceList waitFences() const override;
    void setWaitFences(const QVFenceList& fences) override;
    bool autoSize() const override;
    void setAutoSize(bool autoSize) override;

    // Base-only operations.
    std::shared_ptr<gpu::Device> sharedDevice() const;
    static bool isVisiable(QSizeF size);
    void clearRenderCache();
    void setPTexture1(const std::shared_ptr<gpu::Texture>& texture);
    void setPTexture2(const std::shared_ptr<gpu::Texture>& texture);
    void setPTexture3(const std::shared_ptr<gpu::Texture>& texture);
    QRectF previewRect() const;
    void setPreviewRect(QRectF rect);
    bool isSyncCommit() const;
    void setIsSyncCommit(bool sync);
    int64_t renderIndex() const;
    // The frame's index, for nodes whose look changes from frame to frame (the owner sets it per frame).
    virtual void setRenderIndex(int64_t index);
    std::vector<QVMetalImageNode> targets() const;
    std::vector<int64_t> targetTextureIndices() const;
    // The node whose targets this node's targets are: itself, or for a group that forwards its target
    // operations, the group's last node (owned by the group and alive as long as it is).
    virtual const QVMetalImageOutput* outputNode() const { return this; }
    // The class name that log lines use.
    QString className() const;

    // Builds the named kernel's pipeline ahead of use, in the background (no node keeps it).
    static void initialize1();
    // Builds the pipeline of every engine kernel in turn on the caller's thread, reporting (done, total,
    // name) after each, then completes with true.
    static void metalLibLoadingProgress(const std::function<void(int32_t done, int64_t total, const QString& name)>& progress,
                                        const std::function<void(bool)>& complention);
    static const std::vector<const char*>& warmUpKernelNames();

protected:
    class NodeLock;
    // Holds the node's lock from construction to destruction (one scope, never moved).
    class [[nodiscard]] NodeGuard {
    public:
        explicit NodeGuard(NodeLock& lock);
        ~NodeGuard();
        NodeGuard(const NodeGuard&) = delete;
        NodeGuard& operator=(const NodeGuard&) = delete;

    private:
        NodeLock& lock_;
    };
    NodeGuard lockNode() const { return NodeGuard(*lock_); }
    // Debug builds: aborts unless the calling thread holds the node's lock.
    void assertLocked() const;

    // Loads the GPU objects and the pipelines; false means the node is not created.
    virtual bool init();
    // Builds the named compute pipeline into cps_; false when the library has no such kernel. Takes the lock.
    bool loadComputePipeline(const char* kernelName);

    // Everything from here to the state runs inside a render or another locked operation: the caller holds
    // the node's lock. Overrides of the hooks must not take it again nor call a public operation of the node.
    //
    // Per-frame hooks of the compute render.
    virtual void updateParams() {}
    virtual void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                        const std::shared_ptr<gpu::Texture>& outputTexture);
    virtual void updateTextureToRender();
    // Holds the frame's textures until the buffer completes, then clears the in-flight flags (under the
    // node's lock, taken by the completion) and calls `hander`; the output texture stays held until `hander`
    // returns.
    void appendCompletedBuffer(const std::shared_ptr<gpu::CommandBuffer>& buffer,
                               const std::shared_ptr<void>& encoder, const std::shared_ptr<gpu::Texture>& outputTexture,
                               const QVMetalImageHander& hander);
    // Commit for subclasses that encode their own pass. When isSyncCommit it waits for the buffer and calls
    // `hander` once the node's guard lets go of the lock.
    void commitWithBuffer(const std::shared_ptr<gpu::CommandBuffer>& buffer, const std::shared_ptr<void>& encoder,
                          const std::shared_ptr<gpu::Texture>& outputTexture, const QVMetalImageHander& hander);
    // The texture a new frame renders into, of the current output's size and format, locked once for the
    // node: a texture from the pool, never the one the last frame went out in, so that a frame callback still
    // reading its texture never sees a later frame's pixels. Lets go of the node's hold on the last one (the
    // pool takes it back once every holder has let go). Subclasses that encode their own pass call it too.
    std::shared_ptr<gpu::Texture> takeFrameOutputTexture();
    // Whether this frame's kernel would hand its input on unchanged. Asked once the frame's inputs are taken
    // (updateTextureToRender); when it answers true, targets render the frame and the input has the output's
    // size and format, no pass runs: the targets get the input's texture and fences.
    virtual bool passesInputThrough() const { return false; }
    // The frame cannot be rendered: log, end the encoder, clear the render cache.
    void renderFailed(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder);
    bool anyTargetRendersAutomatically() const;
    // The steps of the public operations of the same names.
    void addTargetLocked(const QVMetalImageNode& target, int64_t location);
    void clearTextureAtIndexLocked(uint64_t index);
    bool canRenderOneInputForTextureIndexLocked(uint64_t index);
    bool canRenderTwoInputForTextureIndexLocked(uint64_t index);
    bool canRenderThreeInputForTextureIndexLocked(uint64_t index);
    void clearRenderCacheLocked();
    void setPTexture1Locked(const std::shared_ptr<gpu::Texture>& texture);
    void setPTexture2Locked(const std::shared_ptr<gpu::Texture>& texture);
    void setPTexture3Locked(const std::shared_ptr<gpu::Texture>& texture);
    // The push: hands `outputTexture` to the frame's targets and renders those that render automatically.
    virtual QVFenceList informTargetsAboutNewFrameLocked(const QVMediaTime& time, const QVFenceList& fences,
                                                         const std::shared_ptr<gpu::Texture>& outputTexture,
                                                         const QVMetalImageHander& hander);
    // Runs `call` on this thread once the guard that holds the node's lock lets go of it: a callback into
    // other code never runs under the node's lock.
    void afterUnlock(std::function<void()> call);

    // State, guarded by the node's lock.
    bool hasSetFirstTexture_ = false;
    bool hasReceivedFirstFrame_ = false;
    bool hasSetSecondTexture_ = false;
    bool hasReceivedSecondFrame_ = false;
    bool hasReceivedThirdFrame_ = false;
    bool firstFrameCheckDisabled_ = false;
    bool secondFrameCheckDisabled_ = false;
    bool thirdFrameCheckDisabled_ = false;
    bool pHasReceivedFirstFrame_ = false;
    bool pHasReceivedSecondFrame_ = false;
    bool pHasReceivedThirdFrame_ = false;
    bool pFirstFrameCheckDisabled_ = false;
    bool pSecondFrameCheckDisabled_ = false;
    bool pThirdFrameCheckDisabled_ = false;
    bool autoSize_ = true;
    bool autoRender_ = true;
    bool isSyncCommit_ = false;
    std::vector<QVMetalImageNode> targets_;
    std::vector<int64_t> targetTextureIndices_;
    std::shared_ptr<gpu::Texture> outputTexture_;
    std::shared_ptr<gpu::Texture> inputTexture1_;
    std::shared_ptr<gpu::Texture> inputTexture2_;
    std::shared_ptr<gpu::Texture> inputTexture3_;
    std::shared_ptr<gpu::RenderPipelineState> rps_;
    std::shared_ptr<gpu::ComputePipelineState> cps_;
    std::shared_ptr<gpu::CommandQueue> commandQueue_;
    std::shared_ptr<gpu::Library> defaultLibrary_;
    std::shared_ptr<gpu::SamplerState> sampler_;
    QVFenceList waitFences_;
    int64_t renderIndex_ = 0;
    std::shared_ptr<gpu::Texture> pTexture1_;
    std::shared_ptr<gpu::Texture> pTexture2_;
    std::shared_ptr<gpu::Texture> pTexture3_;
    std::vector<QVMetalImageNode> pTargets_;
    std::vector<int64_t> pTargetTextureIndices_;
    QSizeF outputSize_{0, 0};
    QRectF previewRect_{0, 0, 1, 1};

    // Whether this frame's first input could go to the targets in place of an output: it has the output's
    // size and format and the targets render the frame. Under the node's lock, after updateTextureToRender().
    bool inputFitsOutput() const;
    // The frame of a node that passes its input through: the input's texture goes to the targets, which
    // wait on `fences` and the node's own wait fences.
    QVFenceList passInputThrough(const QVMediaTime& time, const QVFenceList& fences, const QVMetalImageHander& hander);

private:
    void setSnapshotTextureLocked(std::shared_ptr<gpu::Texture>& slot, const std::shared_ptr<gpu::Texture>& texture);
    std::unique_ptr<NodeLock> lock_;
};

// Rounds a requested size to whole pixels, ties to even, as 32-bit integers (NaN, infinities and values
// beyond the 32-bit range give 0).
QSizeF QVRoundedOutputSize(QSizeF size);
