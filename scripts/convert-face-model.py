#!/usr/bin/python3
"""Converts the face networks of the face-api package (tfjs weight manifests
plus binaries in its model/ folder) into ONNX files that OpenCV's DNN module
reads: the 128-d face-recognition ResNet and the 68-point landmark net.

    convert-face-model.py MODEL_DIR OUT_DIR

writes OUT_DIR/face_recognition.onnx (input "input" 1x3x150x150, output
"embedding" 1x128) and OUT_DIR/face_landmark_68.onnx (input "input"
1x3x112x112, output "landmarks" 1x136: x0, y0, x1, y1, ... in 0..1 of the
input). Both take (RGB - mean) / 255, with the mean 122.782, 117.001, 104.298.

Only Debian's python3-numpy and python3-onnx are used. Graphs are opset 11
and use Conv, Relu, Add, Mul, Pad, MaxPool, GlobalAveragePool, Flatten and
Gemm, all of which OpenCV 4.6 imports.
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def load_weights(model_dir, name):
    """The named tensors of one tfjs manifest, dequantised to float32."""
    with open(os.path.join(model_dir, name + "-weights_manifest.json")) as f:
        manifest = json.load(f)
    tensors = {}
    for group in manifest:
        data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            count = int(np.prod(w["shape"])) if w["shape"] else 1
            q = w.get("quantization")
            if q:
                if q["dtype"] != "uint8":
                    raise SystemExit("unsupported quantisation %s of %s" % (q["dtype"], w["name"]))
                raw = np.frombuffer(data, np.uint8, count, offset).astype(np.float64)
                offset += count
                value = (raw * q["scale"] + q["min"]).astype(np.float32)
            else:
                if w["dtype"] != "float32":
                    raise SystemExit("unsupported type %s of %s" % (w["dtype"], w["name"]))
                value = np.frombuffer(data, np.float32, count, offset).copy()
                offset += 4 * count
            tensors[w["name"]] = value.reshape(w["shape"])
        if offset != len(data):
            raise SystemExit("manifest %s does not match its binary (%d of %d bytes)" % (name, offset, len(data)))
    return tensors


class Graph:
    def __init__(self):
        self.nodes = []
        self.inits = []
        self.count = 0

    def name(self, base):
        self.count += 1
        return "%s_%d" % (base, self.count)

    def const(self, base, array):
        n = self.name(base)
        self.inits.append(numpy_helper.from_array(np.ascontiguousarray(array, dtype=np.float32), n))
        return n

    def op(self, kind, inputs, **attrs):
        out = self.name(kind.lower())
        self.nodes.append(helper.make_node(kind, inputs, [out], **attrs))
        return out

    def conv(self, x, hwio, bias, stride=1, pads=(0, 0, 0, 0), group=1):
        """Convolution with a tfjs HWIO filter (depthwise filters are HWC1)."""
        if group == 1:
            w = np.transpose(hwio, (3, 2, 0, 1))
        else:
            w = np.transpose(hwio, (2, 3, 0, 1))  # [C,1,H,W]
        inputs = [x, self.const("w", w)]
        if bias is not None:
            inputs.append(self.const("b", bias))
        k = int(w.shape[2])
        return self.op("Conv", inputs, kernel_shape=[k, k], strides=[stride, stride], pads=list(pads), group=group)

    def pad(self, x, bottom, right):
        """Zero rows at the bottom and columns at the right of an NCHW tensor."""
        pads = np.array([0, 0, 0, 0, 0, 0, bottom, right], dtype=np.int64)
        pn = self.name("pads")
        self.inits.append(numpy_helper.from_array(pads, pn))
        return self.op("Pad", [x, pn], mode="constant")

    def scale(self, x, weights, biases):
        c = weights.shape[0]
        x = self.op("Mul", [x, self.const("s", weights.reshape(1, c, 1, 1))])
        return self.op("Add", [x, self.const("t", biases.reshape(1, c, 1, 1))])

    def gemm(self, x, weights_in_out, bias):
        # OpenCV 4.6 loads a Gemm only with its weight stored [out, in] (transB=1).
        inputs = [x, self.const("fcw", weights_in_out.T)]
        if bias is not None:
            inputs.append(self.const("fcb", bias))
        return self.op("Gemm", inputs, transB=1)

    def save(self, path, inp, size, out, width):
        graph = helper.make_graph(
            self.nodes, os.path.basename(path),
            [helper.make_tensor_value_info(inp, TensorProto.FLOAT, [1, 3, size, size])],
            [helper.make_tensor_value_info(out, TensorProto.FLOAT, [1, width])],
            self.inits)
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)],
                                  producer_name="tev convert-face-model")
        model.ir_version = 6
        onnx.checker.check_model(model)
        tmp = path + ".tmp"
        onnx.save(model, tmp)
        os.replace(tmp, path)


def recognition(model_dir, path):
    t = load_weights(model_dir, "face_recognition_model")
    g = Graph()

    def conv_layer(x, prefix, stride, relu, same):
        c = g.conv(x, t[prefix + "/conv/filters"], t[prefix + "/conv/bias"], stride,
                   (1, 1, 1, 1) if same else (0, 0, 0, 0))
        c = g.scale(c, t[prefix + "/scale/weights"], t[prefix + "/scale/biases"])
        return g.op("Relu", [c]) if relu else c

    def residual(x, prefix):
        out = conv_layer(x, prefix + "/conv1", 1, True, True)
        out = conv_layer(out, prefix + "/conv2", 1, False, True)
        return g.op("Relu", [g.op("Add", [out, x])])

    def residual_down(x, prefix, size, cin):
        out = conv_layer(x, prefix + "/conv1", 2, True, False)
        out = conv_layer(out, prefix + "/conv2", 1, False, True)
        cout = t[prefix + "/conv2/conv/filters"].shape[3]
        branch = (size - 3) // 2 + 1
        pooled = size // 2
        if branch != pooled:
            out = g.pad(out, pooled - branch, pooled - branch)
        # 2x2 stride-2 average pool, zero-padded on channels, as one fixed convolution.
        w = np.zeros((2, 2, cin, cout), np.float32)
        for c in range(cin):
            w[:, :, c, c] = 0.25
        shortcut = g.conv(x, w, None, 2)
        return g.op("Relu", [g.op("Add", [shortcut, out])]), pooled, cout

    x = "input"
    out = conv_layer(x, "conv32_down", 2, True, False)              # 150 -> 72
    out = g.op("MaxPool", [out], kernel_shape=[3, 3], strides=[2, 2])  # -> 35
    size, c = 35, 32
    for i in (1, 2, 3):
        out = residual(out, "conv32_%d" % i)
    out, size, c = residual_down(out, "conv64_down", size, c)
    for i in (1, 2, 3):
        out = residual(out, "conv64_%d" % i)
    out, size, c = residual_down(out, "conv128_down", size, c)
    for i in (1, 2):
        out = residual(out, "conv128_%d" % i)
    out, size, c = residual_down(out, "conv256_down", size, c)
    for i in (1, 2):
        out = residual(out, "conv256_%d" % i)
    out, size, c = residual_down(out, "conv256_down_out", size, c)
    out = g.op("Flatten", [g.op("GlobalAveragePool", [out])])
    out = g.gemm(out, t["fc"], None)
    g.nodes[-1].output[0] = "embedding"
    g.save(path, x, 150, "embedding", 128)


def landmarks(model_dir, path):
    t = load_weights(model_dir, "face_landmark_68_model")
    g = Graph()

    def separable(x, prefix, stride):
        if stride == 2:
            # tf 'same' with stride 2 on an even size: one zero row and column after.
            x = g.pad(x, 1, 1)
            pads = (0, 0, 0, 0)
        else:
            pads = (1, 1, 1, 1)
        dw = t[prefix + "/depthwise_filter"]
        x = g.conv(x, dw, None, stride, pads, group=dw.shape[2])
        return g.conv(x, t[prefix + "/pointwise_filter"], t[prefix + "/bias"])

    def dense_block(x, prefix, first):
        if first:
            x = g.pad(x, 1, 1)
            out1 = g.conv(x, t[prefix + "/conv0/filters"], t[prefix + "/conv0/bias"], 2)
        else:
            out1 = separable(x, prefix + "/conv0", 2)
        out1 = g.op("Relu", [out1])
        out2 = separable(out1, prefix + "/conv1", 1)
        in3 = g.op("Relu", [g.op("Add", [out1, out2])])
        out3 = separable(in3, prefix + "/conv2", 1)
        sum123 = g.op("Add", [out1, g.op("Add", [out2, out3])])
        in4 = g.op("Relu", [sum123])
        out4 = separable(in4, prefix + "/conv3", 1)
        return g.op("Relu", [g.op("Add", [sum123, out4])])

    x = "input"
    out = dense_block(x, "dense0", True)   # 112 -> 56
    out = dense_block(out, "dense1", False)  # -> 28
    out = dense_block(out, "dense2", False)  # -> 14
    out = dense_block(out, "dense3", False)  # -> 7
    out = g.op("Flatten", [g.op("GlobalAveragePool", [out])])  # the 7x7 average pool
    out = g.gemm(out, t["fc/weights"], t["fc/bias"])
    g.nodes[-1].output[0] = "landmarks"
    g.save(path, x, 112, "landmarks", 136)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: convert-face-model.py MODEL_DIR OUT_DIR")
    model_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    recognition(model_dir, os.path.join(out_dir, "face_recognition.onnx"))
    landmarks(model_dir, os.path.join(out_dir, "face_landmark_68.onnx"))


if __name__ == "__main__":
    main()
