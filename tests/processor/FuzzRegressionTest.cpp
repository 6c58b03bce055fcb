// Inputs that the fuzz targets found, kept byte for byte. The first two made the framework's
// XML parser loop forever (a processing instruction followed by text inside an element); the
// third made it read past the end of the text (an unterminated hexadecimal reference); the
// fourth overflowed a signed int in the framework's number reader (a ten-digit exponent).

#include "processor/UntrustedXml.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// Joins the pieces and decodes them as one Base64 text. The inputs are stored this way because
// they need not be printable: the state input starts with a zero byte, which would end an ordinary
// C string at once.
juce::MemoryBlock fromBase64 (std::initializer_list<const char*> lines)
{
    juce::String text;

    // The pieces are joined without a separator, so their order in the list is the order of the
    // bytes. Padding may stand only at the end of the joined text, not at the end of a piece in
    // the middle.
    for (auto* line : lines)
        text << line;

    juce::MemoryOutputStream out;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return one. A damaged constant therefore fails the test here, but the caller still
    // runs on with whatever was decoded.
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    // The block is sized to the bytes written, not to the stream's larger buffer, so callers can
    // use getSize as the exact length of the input.
    return out.getMemoryBlock();
}

/** 1103 bytes. */
const std::initializer_list<const char*> presetTimeout {
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4KPFZvcnRhbmVQYXJhbXM+CiAgPFBBUkFNIGlkPSJieXBhc3NP",
    "biIgdmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9InBvd2VyT25lIiB2YWx1ZT0iMSIvPgogIDxQQVJBTSBpZD0icGhhc2VPbmUiIHZh",
    "bHVlPSIwIi8+CiAgPFBBUkFNIGlkPSJ0aW1lT25lIiB2YWx1ZT0iMCIvPgogIDxQQVJBTSBpZD0id2F2ZWZvcm1PbmUiIHZhbHVl",
    "PSIwIi8+CiAgPFBBUkFNIGlkPSJvcnZlbE9uZSIgdmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9InJhdGVPbmUiIHZhbHVlPSIwLjM5",
    "ODEiLz4KICA8UEFSQU0gaWQ9InJhdGVCcG1PbmUiIHZhbHVlPSIwLjY2NjY2NyIvPgogIDxQQVJBTSBpZD0iZGVwdGhPbmUiIHZh",
    "bHVlPSIwLjEyIi8+CiAgPFBBUkFNIGlkPSJkZXR1bmVPbmUiIHZhbHVlPSIwLjI1Ii8+CiAgPFBBUkFNIGlkPSJyZWFjdE9uZSIg",
    "dmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9InNwYWNlT25lIiB2YWx1ZT0iNQIvPgogIDxQQVJBTSBpZD0ic3dpcmxPbmUiIHZhbHVl",
    "PSIwLjAyIi8+CiAgPFBBUkFNIGlkPSJwYW5PbmUiIHZhbHVlPSItMC40Ii8+CiAgPFBBUkFNIGlkPSJsZXZlbE9uZSIgdmFsdWU9",
    "IjAiLz4KICA8UEFSQU0gaWQ9InBvd2VyVHdvIiB2YWx1ZT0iMSIvPgogIDxQQVJBTSBpZD0icGhhc2VUd28iIHZhbHVlPSIwIi8+",
    "CiAgPFBBUkFNIGlkPSJ0aW1lVHdvIiB2YWx1ZT0iMCIvPgogIDxQQVJBTSBpZD0id2F2ZWZvcm1Ud28iIHZhbHVlPSIwIi8+CiAg",
    "PFBBUkFNIGlkPSJvcnZlbFR3byIgdmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9InJhdGVUd28iIHZhbHVlPSIwLjQyNDkiLz4KICA8",
    "UEFSQU0gaWQ9InJhdGVCcC8+CiAgPFBBUkFNIGlkPSJzYXQiIHZhbHVlPD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRG",
    "LTgiPz49IjAiLz4KICA8UEFSQU0gaWQ9IndpZHRoIiB2YWx1ZT0iMS4yIi8+CiAgPFBBUkFNIGlkPSJocGYiIHZhbHVlPSIwIi8+",
    "CiAgPFBBUkFNIGlkPSJscGYiIHZhbHVlPSIyMDAwMSIvPgogIDxQQVJBTSBpZD0idmludGFnZSIgdmFsdWU9IjAiLz4KICA8UEFS",
    "QU0gaWQ9InNhZmVMaW1pdGVyTW9kZSIgdmFsdWU9IjEiLz4KPC9Wb3J0YW5lUGFyYW1zPgo="
};

/** 5659 bytes. */
const std::initializer_list<const char*> stateTimeout {
    "AFZDMiHdFgAAPD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz4gPFZvcnRhbmVTdGF0ZSBpc1N0YXRlQT0iMCIg",
    "Y29udHJvbHNMb2NrZWQ9IjAiIHVpU2hvcnRjdXRzRW5hYmxlZD0iMSIgZ2xvYmFsQnlwYXNzT249IjEiIHByZXNldEFQYXRoPSJG",
    "YWN0b3J5L0RlZmF1bHQiIHByZXNldEJQYXRoPSJVc2VyL1NlZWQiIGRpcnR5TWFza0E2ND0iNTM2ODcwOTEyIiBkaXJ0eU1hc2tC",
    "NjQ9IjMiIHBsdWdpblZlcnNpb249IjEuNS40Ij48U1RBVEVfQT4xNDU2LlZNakxnYlpBLi4uTytmV2FyQWhja0kyYm84bGE4SFJM",
    "dC5pSGZUbGFpOEZZbzQxWThIUlVUWVRLM0h4TzkuQk9WOGxiekVsYWtBVVh4RVZheTRDT1BFalRBMERIb1FWT2guMmEyVWxiTzRW",
    "WWguaGNnd1ZjazBpSHczQkxoN2hPNy5VUFJFVFNmakZZOEhCYm5FMWJrOGpha0lCSDFFRmEwVVZPaC5pS3ZIeEs5dkNUQUlVUE1B",
    "UlpqMGlIemtWYWs4amFrSUJIMUVGYTBVVk9oLmlLdkh4Szl2Q1RBSVVQTUFSWmowaUgyRWxja1kxYXgwMVN0VWxIZlhXWHJVV1k4",
    "SEJMdC5pSHUzQ09QRWpUQTBESG9RVk9oN2xiMVVGYU80VlloLmhjZ3dWY2swaUh3M0JMaGJrRTFYejhqYWtJQkgxRUZhMFVWT2gu",
    "aUt2SHhLOXZDVEFJVVBNQVJaajBpSHlBV1hpVTFTdFVsSGZYV1hyVVdZOEhSTXQuaUh1M0NPUEVqVEEwREhvUVZPaEwyY29JR2FP",
    "NFZZaC5oY2d3VmNrMGlIdjNSTHYuQ0x2LkNMdkRDTTQuU0x3WFNMaDdoTzcuVVBSRVRTZmpGWThIQmJnNDFTdFVsSGZYV1hyVVdZ",
    "NkhCTHQuaUh1M0NPUEVqVEEwREhvUVZPaHZWWTFVRmFPNFZZaC5oY2d3VmNrMGlIdjNCTGg3aE83LlVQUkVUU2ZqRlk4SEJidWNX",
    "WXhRMGN1SUJIMUVGYTBVVk9oRGlLdkh4Szl2Q1RBSVVQTUFSWmowaUh2Z1ZYeVVGVTI4bEhmWFdYclVXWThIQkx0LmlIdTNDT1BF",
    "alRBMERIb1FWT2hQV1pzVUZVMjhsSGZYV1hyVVdZOEhCTHQuaUh1M0NPUEVqVEEwREhvUVZPaGJXWDFVbFl1SVdhVGMyYWguaGNn",
    "d1ZjazBpSHczQkxoN2hPNy5VUFJFVFNmakZZOEh4YXhZV1lyUTBjdUlCSDFFRmEwVVZPaC5pS3ZIeEs5dkNUQUlVUE1BUlpqMGlI",
    "eEVGY2tRMGN1SUJIMUVGYTBVVk9oLmlLelhDTDNqU040YkNOM2JpTXdEeUw0SHhLOXZDVEFJVVBNQVJaajBpSHhFRmNrSURic1Ew",
    "Y3VJQkgxRUZhMFVWT2guaUsxWGlNMi5DTHYuU00wTFNMeURTTGg3aE83LlVQUkVUU2ZqRlk4SEJZa0FHY25RMGN1SUJIMUVGYTBV",
    "Vk9oRGlLdkh4Szl2Q1RBSVVQTUFSWmowaUhqVUZjMDRWWVRjMmFoLmhjZ3dWY2swaUh2M1JNaDdoTzcuVVBSRVRTZmpGWThIaGJr",
    "RTFYelEwY3VJQkgxRUZhMFVWT2guaUt2SHhLOXZDVEFJVVBNQVJaajBpSHlBV1hpVUZVMjhsSGZYV1hyVVdZOEhSTDEzQkxoN2hP",
    "Ny5VUFJFVFNmakZZOEh4YjJrbGJyUTBjdUlCSDFFRmEwVVZPaC5pS3hMQ0x2LkNMdi5DTXdiaUx5SFNNd0h4Szl2Q1RBSVVQTUFS",
    "WmowaUh2RWxhVGMyYWguaGNnd1ZjazBpSHYzQkxoN2hPNy5VUFJFVFNmakZZOEhCYWtZV1lyUTBjdUlCSDFFRmEwVVZPaC5pS3ZI",
    "eEs5dkNUQUlVUE1BUlpqMGlIeUVGY2guaGNnd1ZjazBpSHYzQkxoN2hPNy5VUFJFVFNmakZZOEh4Y29RRmNuSUJIMUVGYTBVVk9o",
    "RGlLdkh4Szl2Q1RBSVVQTUFSWmowaUhuQW1ZaC5oY2d3VmNrMGlIdjNCTGg3aE83LlVQUkVUU2ZqRlk4SEJhdllsSGZYV1hyVVdZ",
    "OEhoTHYuQ0x3M0JMaDdoTzcuVVBSRVRTZmpGWThIaGNvNEZjZ2NWWWguaGNnd1ZjazBpSHYzQkxoN2hPNy5VUFJFVFNmakZZOEh4",
    "YmdZVllMa1Zhb1FXWXgwemFqVWxIZlhXWHJVV1k4SFJMdC5pSHUzQ09QRWpUQTBESG9RVk9odlZZMVVGYWguaGNnd1ZjazBpSHYz",
    "QkxoN2hPNy5VUFJFVFNmakZZOEhSYW9nbUhmWFdYclVXWThIQkx0TENMdi5DTHYuU0x3amlMdmppTDRIeEs5dkNUQUlVUE1BUlpq",
    "MGlIalVGYnpnbEhmWFdYclVXWThIQkx0LmlIdTNDT1BFalRBMERIb1FWT2hQV1pyUW1IZlhXWHJVV1k4SEJMdC5pSHUzQ091WDBh",
    "eFFXWHRVRlRnSVdYc01tTy4uPC9TVEFURV9BPjxTVEFURV9CPjE0NTYuVk1qTGdiWkEuLi5PK2ZXYXJBaGNrSTJibzhsYThIUkx0",
    "LmlIZlRsYWk4RllvNDFZOEhSVVRZVEszSHhPOS5CT1Y4bGJ6RWxha0FVWHhFVmF5NENPUEVqVEEwREhvUVZPaC4yYTJVbGJPNFZZ",
    "aC5oY2d3VmNrMGlIdzNCTGg3aE83LlVQUkVUU2ZqRlk4SEJibkUxYms4amFrSUJIMUVGYTBVVk9oLmlLdkh4Szl2Q1RBSVVQTUFS",
    "WmowaUh6a1ZhazhqYWtJQkgxRUZhMFVWT2guaUt2SHhLOXZDVEFJVVBNQVJaajBpSDJFbGNrWTFheDAxU3RVbEhmWFdYclVXWThI",
    "Qkx0LmlIdTNDT1BFalRBMERIb1FWT2g3bGIxVUZhTzRWWWguaGNnd1ZjazBpSHczQkxoN2hPNy5VUFJFVFNmakZZOEhoYmdRV1lP",
    "NFZZaC5oY2d3VmNrMGlIdjNCTDRqU040alNONFBDTHlqU015VFNNeEh4Szl2Q1RBSVVQTUFSWmowaUh4RUZja0lEYnM4amFrSUJI",
    "MUVGYTBVVk9oLmlLMVhpTTIuQ0x2LlNNMExTTHlEU0xoN2hPNy5VUFJFVFNmakZZOEhCWWtBR2NuOGpha0lCSDFFRmEwVVZPaERp",
    "S3ZIeEs5dkNUQUlVUE1BUlpqMGlIalVGYzA0VllPNFZZaC5oY2d3VmNrMGlIdjNSTWg3aE83LlVQUkVUU2ZqRlk4SGhia0UxWHo4",
    "amFrSUJIMUVGQTBVVk9oLmlLdkh4Szl2Q1RBSVVQTUFSWmowaUh5QVdYaVUxU3RVbEhmWFdYclVXLmlLdkh4Szl2Q1RBSVVQTUFS",
    "WmowaUh6a1ZhazhqYWtJQkgxRUZhMFVWT2guaUt2SHhLOXZDVEFJVVBNQVJaajBpSDJFbGNrWTFheDAxU3RVbEhmWFdYclVXWThI",
    "Qkx0LmlIdTNDT1BFalRBMERIb1FWT2g3bGIxVUZhTzRWWWguaGNnd1ZjazBpSHczQkxoN2hPNy5VUFJFVFNmakZZOEhoYmdRV1lP",
    "NFZZaC5oY2d3VmNrMGlIdjNCTDRqU040alNONFBDTHlqU015VFNNeEh4Szl2Q1RBSVVQTUFSWmowaUh4RUZja0lEYnM4amFrSUJI",
    "MUVGYTBVVk9oLmlLMVhpTTIuQ0x2LlNNMExTTHlEU0xoN2hPNy5VUFJFVFNmakZZOEhCWWtBR2NuOGpha0lCSDFFRmEwVVZPaERp",
    "S3ZIeEs5dkNUQUlVUE1BUlpqMGlIalVGYzA0VllPNFZZaC5oY2d3VmNrMGlIdjNSTWg3aE83LlVQUkVUU2ZqRlk4SGhia0UxWHo4",
    "amFrSUJIMUVGYTBVVk9oLmlLdkh4Szl2Q1RBSVVQTUFSWmowaUh5QVdYaVUxU3RVbEhmWFdYclVXWThIaEwxUGlLeS5DTHZEQ055",
    "RENMMFBpTTRIeEs5dkNUQUlVUE1BUlpqMGlIeWNXWnh3MVN0VWxIZlhXWHJVV1k4SEJMdERDTHYuQ0x2LkNMd1BTTnZEU0wxRGlI",
    "dTNDT1BFalRBMERIb1FWT2guV1h0OGpha0lCSDFFRmEwVVZPaC5pS3ZIeEs5dkNUQUlVUE1BUlpqMGlIclVsY2t3MVN0VWxIZlhX",
    "WHJVV1k4SEJMdC5pSHUzQ09QRWpUQTBESG9RVk9oLjJhMlVsYlRjMmFoLmhjZ3dWY2swaUh3M0JMaDdoTzcuVVBSRVRTZmpGWThI",
    "QmJuRTFia1EwY3VJQkgxRUZhMFVWT2guaUt2SHhLOXZDVEFJVVBNQVJaajBpSHprVmFrUTBjdUlCSDFFRmEwVVZPaC5pS3ZIeEs5",
    "dkNUQUlVUE1BUlpqMGlIMkVsY2tZMWF4MEZVMjhsSGZYV1hyVVdZOEhSTHQuaUh1M0NPUEVqVEEwREhvUVZPaDdsYjFVRmFUYzJh",
    "aC5oY2d3VmNrMGlIdjNCTGg3aE83LlVQUkVUU2ZqRlk4SGhiZ1FXWVRjMmFoLmhjZ3dWY2swaUh2M0JNMS5DTjRqU04yZkNOMlhT",
    "THdMU05oN2hPNy5VUFJFVFNmakZZOEhoYmdRV1lCQVdhVGMyYWguaGNnd1ZjazBpSHYzaE0xWHlNdi5DTHZUU015RHlMd0RpSHUz",
    "Q09QRWpUQTBESG9RVk9oUFZZdlFHWlRjMmFoLmhjZ3dWY2swaUh3M0JMaDdoTzcuVVBSRVRTZmpGWThIQllrUVdjdFVGVTI4bEhm",
    "WFdYclVXWThIQkx0VGlIdTNDT1BFalRBMERIb1FWT2hIV1lnTUZjVGMyYWguaGNnd1ZjazBpSHYzQkxoN2hPNy5VUFJFVFNmakZZ",
    "OEh4YnZFMVhrUTBjdUlCSDFFRmEwVVZPaERpTXQuaUh1M0NPUEVqVEEwREhvUVZPaEwyY29JR2FUYzJhaC5oY2d3VmNrMGlIdjNo",
    "THkuQ0x2LkNMdlBTTDJIeUx4VFNMaDdoTzcuVVBSRVRTZmpGWThIQmJnNEZVMjhsSGZYV1hyVVdZOEhCTHQuaUh1M0NPUEVqVEEw",
    "REhvUVZPaHZWWTFVRmFUYzJhaC5oY2d3VmNrMGlIdjNCTGg3aE83LlVQUkVUU2ZqRlk4SHhiZ1FtSGZYV1hyVVdZOEhCTHQuPD94",
    "bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVVRGLTgiPz5pSHUzQ09QRWpUQTBESG9RVk9oYldaalFHWmguaGNnd1ZjazBpSHcz",
    "QkxoN2hPNy5VUFJFVFNmakZZOEhCWnZZbEhmWFdYclVXWThIQkx0LmlIdTNDT1BFalRBMERIb1FWT2h2RmJsSUJIMUVGYTBVVk9o",
    "SENMdi5TTHQuaUh1M0NPUEVqVEEwREhvUVZPaFhXWnRRV1htVWxIZlhXWHJVV1k4SEJMdC5pSHUzQ09QRWpUQTBESG9RVk9oTFdY",
    "bFVGU28wVlp6VWxiTThGWWtJQkgxRUZhMFVWT2hEaUt2SHhLOXZDVEFJVVBNQVJaajBpSHJVbGNrd2xIZlhXWHJVV1k4SEJMdC5p",
    "SHUzQ09QRWpUQTBESG9RVk9oelZaM0lCSDFFRmEwVVZPaERpS3ZIeEs5dkNUQUlVUE1BUlpqMGlIalVGYnpnbEhmWFdYclVXWThI",
    "Qkx0LmlIdTNDT1BFalRBMERIb1FWT2hQV1pyUW1IZlhXWHJVV1k4SEJMdC5pSHUzQ091WDBheFFXWHRVRlRnSVdYc01tTy4uPC9T",
    "VEFURV9CPjxCQVNFTElORV9BPjUxNy5MSWpVVEUuLmwuLkIuLjJhMlVsYk80VlkuLi5mK2YuLnZnVlh5VTFTdFVGLi4uLi5HLi5j",
    "bzBWWU80VlkuLi4uLnIuLjJFbGNrWTFheDAxU3RVRi4uLi4uSC52YXhZV1lyOGpha0EuLi45eUEuSFdYelUxU3RVVnlMeWJPSi5m",
    "YmdRV1lCQVdhTzRWWVp5cEorZi4ualVGYnpnMVN0VUYuLi4zT0kuLllrUVdjdFUxU3RVRi4uLnZPSC5mYmtFMVh6OGpAa0EuLi4u",
    "LkIuTEdiZ01WWU80VllhQkVTOWYuLnljV1p4dzFTdFVWeUx5Yk9GLi5iZzQxU3RVRi4uLnZPSC4uYWtZV1lyOGpha0EuLlVURS4u",
    "bC4uQi4uMmEyVWxiTzRWWS4uLmYrZi4udmdWWHlVMVN0VUYuLi4zT0cuLmNvMFZZTzRWWS4uLmYrci4uMkVsY2tZMWF4MDFTdFVG",
    "Li4udk9ILnZheFlXWXI4amFrQS4uLjl5QS5IV1h6VTFTdFVGLi4udk9KLmZiZ1FXWUJBV2FPNFZZLi4uLitmLi5qVUZiemcxU3RV",
    "Ri4uLnZPSS4uWWtRV2N0VTFTdFVGLi4udk9ILmZia0UxWHo4amFrQS4uLjdDQi5MR2JnTVZZTzRWWWozKys5Zi4ueWNXWnh3MVN0",
    "VUYuLi52T0YuLmJnNDFTdFVGLi4udk9ILi5ha1lXWXI4amFrQS4uLjdDQi4uMmEyVWxiVGMyYS4uLmYrZi4udmdWWHlVRlUyOEYu",
    "Li4zT0cuLmNvMFZZVGMyYS4uLmYrci4uMkVsY2tZMWF4MEZVMjhGLi4udk9ILnZheFlXWXJRMGN1QS4uLjl5QS5IV1h6VUZVMjhG",
    "Li4udk9KLmZiZ1FXWUJBV2FUYzJhLi4uLitmLi5qVUZiemdGVTI4Ri4uLnZPSS4uWWtRV2N0VUZVMjhGLi4udk9ILmZia0UxWHpR",
    "MGN1QS4uLjdDQi5MR2JnTVZZVGMyYWozKys5Zi4ueWNXWnh3RlUyOEYuLi52T0YuLmJnNEZVMjhGLi4udk9ILi5ha1lXWXJRMGN1",
    "QS4uLjdTQS52VlkxVUZhLi4uLitMLi5za0ZkLi4uLitULi5qVUZiemdGLi4udk9ELi5jb3dGYy4uLi4rTC4ueUVGYy4uLi4rVC4u",
    "MmtGWXpnRi4uLnZPQy4uWnZZRm1WK3VPQy4uYXZZbCs3K3VPRy5mY280RmNnY1ZZLi4uZis3Li55RWxZa3dUWnNrRmNrSVdTdVFW",
    "WS4uLi4rLjwvQkFTRUxJTkVfQj48REVWX1NUQVRFIGF0dGFja01zPSIxLjAiIHJhdGlvPSI2LjAiIGtuZWVEYj0iOS4wIiBybXNC",
    "bGVuZD0iMC42OTk5OTk5ODgwNzkwNzEiIG91dHB1dFRyaW1EYj0iMC4wIiB0YW1lckFtb3VudD0iNTAuMCIgdGFtZXJTcGVlZD0i",
    "MzUuMCIgdGFtZXJTaGFycG5lc3M9IjUwLjAiIHNpbGtEcml2ZURiPSIxNi4wIiBzaWxrTWl4PSIxMDAuMCIgc2lsa01vZGU9IjAi",
    "MHNpbGtDb250YWluPSIwIi8+PC9Wb3J0YW5lU3RhdGU+AA=="
};

/** 1930 bytes. */
const std::initializer_list<const char*> presetOverread {
    "PD94bWwgdmVyc2lvbj0iMS4wIiBlbmNvZGluZz0iVXJURi04Ij8+CjxWb3J0YW5lUGFyYW1zPgogIDxQQVJBTSBpZD0iMSIvPgog",
    "IDxQQVJBTWVyc2lvbi04Ij8+CjxWb3J0YW5lUGFyYW1zPgogIDxQQVJBICA8UEFSQU0gaWQ9ImhwZiIgdmFsdWU9IjAiLz4KICA8",
    "UEFSQWNjY2NjY2NjY2NjY2NjY2NjY2NjIiZh25k7T25lIiB2YWx1ZT0iTjRqdWNlMjNBdWRpb1Byb2Nlc3NvclBhcmFtIDxQQVJB",
    "TWNjY2NjYyImYduZO09uZSIgdmFsdWU9Ik40anVjZTIzQXVkaW9Qcm9jZXNzb3JQYXJhbSA8UEFSQU0gaWQ9ImU9IjAiLz4KICA8",
    "UEFSQU0gaWQ9InRpbHQiIHZhbHVlPSIiPz4KPFZvcnRhbmVQYXJhbXM+CiAgPFBBUkEgIDxQQVJBTSBpZD0iaHBmIiB2YWx1ZT0i",
    "MCIvPgogIDxQQVJBY2NjY2NjY2NjY2NjY2NjY2NjY2MiJmHbmTtPbmUiIiB2YWx1ZT0iMCJjYyImYduZO09uZSIgdmFsdWU9Ik40",
    "anVjZTIzQXVkaW9Qcm9jZXNzb3JQYXJhbSA8UEFSQU1jY2NjY2MiJmHbmTtPbmUiIHZhbHVlPSJONGp1Y2UyM0F1ZGlvUHJvY2Vz",
    "c29yUGFyYW0gPFBBUkFNIGlkPSJlPSIwIi8+CiAgPFBBUkFNIGlkPSJ0aWx0IiB2YWx1ZT0iIj8+CjxWb3J0YW5lUGFyYW1zPgog",
    "IDxQQVJBICA8UEFSQU0gaWQ9ImhwZiIgdmFsdWU9IjAiLz4KICA8UEFSQWNjY2NjY2NjY2NjY2NjY2NjY2NjIiZh25k7T25lIiIg",
    "dmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9IndpZHRoIiB2YWx1ZT0iMS4yIi8+CiAgPFBBUkFNIGlkPSJocGYiIHZhbHVpb24tOGNj",
    "Y2NjY2NjIiZh25k7T25lIjxQQVJBY2NjY2NjY2NjY2NjY2NjY2NjY2MiJmHbmTtPbmUiIHZhbHVlPSJONGp1Y2UyM0F1ZGlvUHJv",
    "Y2Vzc29yUGFyYW0gPFBBUkFNIGlkPSJwYW5PbmUiIHZhbHVlPSIKICA8UEFSQU0gaWQ9IndhdmVmb3JtVHdvIiB2YWx1ZT1lUGFy",
    "PgogIDxQPFBBUiIvPgogIDxQQVJBTSBpZDwicmF0ZU9uZSIgdmFsdWU9IjAmPCEtLSM0MDQiLz4KICAiLzsKICA8UEFSIDxQQVJB",
    "TSBpZD0icmF0ZVR3b3ZhbHVlPSIwIig+CiAgPFNUQVRFX0E+dGVPbmUiIHZhbHVlPSIwJjwhUkFNIGlkPCJyYXRlT25lIiAiLz4K",
    "ICAiLzsKICA8UEFSIDxQQVJBTSBpZD0icmF0ZVR3b3ZhbHVlPSIwIig+CiAgYW1ldGVyRmxvYXRFMDQiLz4KICAiLzsKICB0YW5l",
    "UGFSQU0gaWQ9Im1pJiN4AAA8UEFSIDxQQVJBTSBpZD0icmF0ZVR3b3ZhbHVlPSIwIig+CiAgPFBBUkFNIGlkPSJzYWZlTGltaXRl",
    "ck1vZGUiIHZhYXRlT25lIiB2YWx1ZT0iMCY8IVJBTSBpZDwicmF0ZU9uZSIgIi8+CiAgIi87CiAgPFBBUiA8UEFSQU0gaWQ9InJh",
    "dGVUd292YWx1ZT0iMCI/eG1sIHZlcnNpb249IjEuMCIgZW5jb2Rpbmc9IlVyVD0iMSIvPgogIDxQQVJBTT4KICA8UEFSIi8+CiAg",
    "PFBBUkFNIGlkPCJyYXRlT25lIiB2YWx1ZT0iMCY8IS0tIzQwNCIvPgogICIvOwogIDxQQVIgPFBBUkFNIGlkPSI8UEFSQU0gaWQ9",
    "InNhZmVMaW1pdGVyTW9kZSIgdmFhdGVPbmUiIHZhbHVlPSIwJjwhLS0jNDA0Ii8+CiAgIi87CiAgPFJBUCA8UEFSQU0gaWQ9InJh",
    "dGVUd292YWx1ZT0iMCIoPgogIDxQQVJBTSBpZD0ic2FmZWRpcnR5TWFza0E2ND1lck1vZGUiIHZhYXRlT25lIiB2YWx1ZT0iNSY8",
    "IS0tIzQwNCIvPgogICIvOwogIDxQQVIgPFBBUlQ9IjEiLz4KICA8UEFSQU0+CiAgPFBBUiIvPgogIDxQQVJBTSBpZDwicmF0ZU9u",
    "ZSIgdmFsdWU9IjAmPCEtLSM0MDQiLz4KICAiLzsKICA8UEFSIDxQQVJBTSBpZD0iPFBBUkFNIGlkPSJzYWZlTGltaXRlck1vZGUi",
    "IHZhYXRlT25lIiB2YWx1ZT0iMCY8IS0tIzQwNCIvPgogICIvOwogIDxSQVAgPFBBUkFNIGlkPSJyYXRlVHdvdmFsdWU9IjAiKD4K",
    "ICA8UEFSQU0gaWQ9InNhZmVkaXJ0eU1hc2tBNjQ9ZXJNb2RlIiB2YWF0ZU9uZSIgdmFsdWU9IjUmPCEtLSM0MDQiLz4KICAiLzsK",
    "ICA8UEFSIDxQQVJBTSBpZD0icmF0ZVR3b3ZhbHVlPSIwIig+CiAgPFBBUkFNIGlkYXJhbXM+Cg=="
};

/** 546 bytes. */
const std::initializer_list<const char*> presetExponentOverflow {
    "PD94bWwgdmVyc2lvbj0iMS4wIiBjZG9lbmluZz0iVVRGLTgiPz4KPFZvcnRhbmVQYXJhbXM+CiAgPFBBUkFNIGlkPSJieXBhc3NP",
    "biIgdmFsdWU9IjAiLz4KICA8UEFSQU0gaWQ9InBvd2VyT25lIiB2YWx1ZT0iMTg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4",
    "ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4ODg4RTg4ODg4ODg4ODg4ODg4NDUiLz4KICA8",
    "UEFSQU0gaWQ9InN3aXJsT25lIiB2YWx1ZT0iMC4zNSIvPgogIDxQQVJBTSBpZD0iZGVwdGgiIHZhbHVlPSIwIi8+CiAgPFBBUkFN",
    "IGlkPSJ0aWx0IiB2YWx1ZT0iMCIvPgogIDxQQVJBTSBpZD0ic2F0IiB2YWx1ZT0iMCIvPgogIDxQQVJBTSBpZD0id2lkdGgiIHZh",
    "bHVlPSIxLjciLz4KICA8UEFSQU0gaWQ9ImhwZiIgdmFsdWU9IjIwMCIvPgogIDxQQVJBTSBpZD0ibHBmIiB2YWx1ZT0iMjAwMDAi",
    "Lz4KICA8UEFSQU0gaWQ9InZpbnRhZ2UiIHZhbHVlPSIwIi8+CiAgPFBBUkFNIGlkPSJzYWZlTGltaXRlck1vZGUiIHZhbHVlPSIx",
    "Ii8+CjwvVm9ydGFuZVBhcmFtcz4K"
};

// Adds nothing to ProcessorTest; the name groups the cases that need a whole processor. The parser
// cases at the end use plain TEST because they call UntrustedXml directly on short texts.
class FuzzRegressionTest : public ProcessorTest {};

// Sends the input through the real route, a file in the user folder opened by the preset library.
// The refusal has to come before the framework's parser sees the text: if that order were changed,
// this test would hang instead of reporting a failure.
TEST_F (FuzzRegressionTest, PresetWithInstructionInsideAnElementIsRefused)
{
    auto p = makeProcessor();
    const auto bytes = fromBase64 (presetTimeout);
    const auto file = p->presetLibrary->userDir.getChildFile ("Fuzz.zav");
    // Has to be fatal: if the write failed, the load would most likely be refused for lack of a
    // file, and the test would pass without having tried the input.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // Taken after the processor is built and directly before the load, so that any difference
    // found afterwards comes from the load alone.
    const auto before = allValues (*p);
    EXPECT_FALSE (p->presetLibrary->loadPresetFile (file));
    // The false result does not prove that nothing happened. This also rules out a load that
    // applied some parameters before it met the bad part and gave up.
    EXPECT_EQ (allValues (*p), before);
}

// Pins the refusal and not the read itself, since reading a little past the end of a buffer need
// not crash or change any result in an ordinary build. As long as the text is turned down before
// parsing, the framework's reference decoder does not get to run on it.
TEST_F (FuzzRegressionTest, PresetWithAnUnterminatedReferenceIsRefused)
{
    auto p = makeProcessor();
    const auto bytes = fromBase64 (presetOverread);
    const auto file = p->presetLibrary->userDir.getChildFile ("Fuzz.zav");
    // The length comes from the block and not from a search for a terminator, so a zero byte
    // inside the input would reach the file as well. Decoding the bytes to text first could change
    // the very sequence this case depends on.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // The values are compared as a whole, so the test need not know which parameters the damaged
    // text mentions.
    const auto before = allValues (*p);
    EXPECT_FALSE (p->presetLibrary->loadPresetFile (file));
    EXPECT_EQ (allValues (*p), before);
}

// Unlike the two cases above, this file is accepted: its document shape is fine and one number is
// unusable. The rule kept here is that such a number costs that one parameter its value and leaves
// the rest of the preset in force.
TEST_F (FuzzRegressionTest, PresetWithATenDigitExponentLoadsThatParameterAtItsDefault)
{
    // The framework's reader wraps such an exponent into a small one; the value is not finite.
    auto p = makeProcessor();
    const auto bytes = fromBase64 (presetExponentOverflow);
    const auto file = p->presetLibrary->userDir.getChildFile ("Fuzz.zav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // Moves the parameter away from its default, so that finding the default afterwards proves the
    // load wrote it. The default is 1: the factory preset tests require powerOne to be 1 in
    // Default.zav and that file to match the parameter defaults. Without this step the check would
    // also pass if the load had skipped the parameter.
    setPlain (*p, "powerOne", 0.0f);
    // Set before the load, as in the factory preset load test, because the checks below expect the
    // file's values to arrive in the parameters.
    p->presetLibrary->controlsLocked = false;
    EXPECT_TRUE (p->presetLibrary->loadPresetFile (file));
    // The comparison is exact because the fallback should be the default itself, not a value near
    // it. A huge number clamped to the top of the range is not told apart here, since for an
    // on/off parameter the top is 1 as well.
    EXPECT_EQ (plain (*p, "powerOne"), defaultPlain (*p, "powerOne"));
    // A sound value from the same file must still arrive, which shows that the bad number did not
    // end the load or reset everything. The float comparison allows a few units of rounding from
    // the trip through the normalised range.
    EXPECT_FLOAT_EQ (plain (*p, "swirlOne"), 0.35f);
}

// Goes through setStateInformation, the call a host makes to restore a session, and not through
// the preset library. That call returns nothing, so a refusal can be seen only by comparing the
// state before and after it.
TEST_F (FuzzRegressionTest, StateWithInstructionInsideAnElementIsRefused)
{
    auto p = makeProcessor();
    // Holds the fuzz target's complete input and not a bare state blob, so it cannot be handed to
    // the processor as it stands.
    const auto input = fromBase64 (stateTimeout);

    // The state target's input: a selector byte (0: a raw blob), then the blob.
    ASSERT_EQ (static_cast<const char*> (input.getData())[0], 0);
    // The saved state is compared instead of the parameter values alone, because a state blob can
    // carry more than parameters and a partial restore of the rest would go unnoticed. This relies
    // on two saves of an unchanged processor being equal.
    const auto before = saveState (*p);
    // Pointer and length both move by one to leave out the selector: of 5659 bytes, 5658 are
    // passed on. With the selector left in, the blob would start one byte late and could be
    // refused for its header, long before the XML is looked at.
    p->setStateInformation (static_cast<const char*> (input.getData()) + 1, (int) input.getSize() - 1);
    EXPECT_EQ (saveState (*p), before);
}

TEST (UntrustedXmlRegression, InstructionsInsideElementsAreRefused)
{
    // Three positions for the same construct: directly before text, after a child element and with
    // an XML declaration as the instruction, and in an element that has no text at all. The last
    // shows that the rule does not depend on text following.
    for (auto* text : { "<a><?p?>x</a>", "<a><b/><?xml version=\"1.0\"?>text</a>", "<a x=\"1\"><?p ?></a>" })
        EXPECT_EQ (UntrustedXml::parseText (text), nullptr) << text;

    // The counterpart: a declaration ahead of the root is accepted, even after leading spaces. A
    // check that refused any "<?" would pass the loop above but fail here, and would turn down
    // ordinary presets, which begin with a declaration.
    EXPECT_NE (UntrustedXml::parseText ("  <?xml version=\"1.0\"?><a>x</a>"), nullptr);
}

TEST (UntrustedXmlRegression, OnlyWellFormedReferencesReachTheParser)
{
    // The flag is the expected outcome of parseText: true for a parsed document, false for a null
    // result.
    struct Case { const char* text; bool accepted; };

    // The numeric cases sit at the borders of what XML allows: 0 is no character, D800 is the
    // first surrogate and 110000 is one past the last code point, 10FFFF, which the accepted row
    // uses. Decimal 12345678 is far above that limit of 1114111. "&foo;" is well formed but names
    // no predefined entity, and a bare "&" has to be written as "&amp;". The accepted row holds
    // all five predefined names, and both 65 and x41 stand for "A".
    const Case cases[] {
        { "<s>&#x", false }, { "<s>&#x41", false }, { "<s a=\"&#x\"/>", false }, { "<s>&#</s>", false },
        { "<s>&#12345678;</s>", false }, { "<s>&#0;</s>", false }, { "<s>&#xD800;</s>", false },
        { "<s>&#x110000;</s>", false }, { "<s>&foo;</s>", false }, { "<s>&<b/>;</s>", false }, { "<s>a & b</s>", false },
        { "<s a=\"&quot;&apos;\">&amp;&lt;&gt;&#65;&#x41;&#x10FFFF;</s>", true }
    };

    // A plain EXPECT with the text as its message lets the remaining rows run after a failure and
    // names the row that failed. The pointer is turned into a bool first, so that one comparison
    // serves both outcomes.
    for (const auto& c : cases)
        EXPECT_EQ (UntrustedXml::parseText (c.text) != nullptr, c.accepted) << c.text;
}
}
