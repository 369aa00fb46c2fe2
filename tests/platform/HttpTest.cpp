// The HTTP client's contract on the deterministic client, and the encoders
// that build requests.

#include <gtest/gtest.h>

#include "platform/Http.h"
#include "platform/Scene.h"

namespace sotka {
namespace {

TEST(FakeHttpClientTest, AnswersInTheNextPollNeverInsideSend) {
    // The answer is held back until Poll, so the caller has its HttpCall in hand before the
    // callback can run. The handler echoes the request body, which shows that the UTF-8 text comes
    // through unchanged.
    FakeHttpClient http;
    http.handler = [](const HttpRequest& r) { return HttpResponse{201, r.body}; };
    std::vector<HttpResponse> answers;
    HttpCall call = http.Send({HttpMethod::Post, "http://127.0.0.1/api/x", {}, "тело"},
                              [&](const HttpResponse& r) { answers.push_back(r); });
    EXPECT_TRUE(call.Pending());
    EXPECT_TRUE(answers.empty());
    http.Poll();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 201);
    EXPECT_EQ(answers[0].body, "тело");
    EXPECT_FALSE(call.Pending());
}

TEST(FakeHttpClientTest, ARequestSentFromACallbackWaitsForTheNextPoll) {
    FakeHttpClient http;
    int answered = 0;
    // Kept outside the callback, because a handle local to it would be destroyed on return and its
    // request dropped before the second Poll.
    HttpCall second;
    HttpCall first = http.Send({}, [&](const HttpResponse&) {
        ++answered;
        second = http.Send({}, [&](const HttpResponse&) { ++answered; });
    });
    http.Poll();
    EXPECT_EQ(answered, 1);
    http.Poll();
    EXPECT_EQ(answered, 2);
}

TEST(FakeHttpClientTest, WithoutAHandlerEveryRequestFailsWithStatusZero) {
    FakeHttpClient http;
    // Starts at -1 so that the 0 seen later must have come from the callback.
    int status = -1;
    HttpCall call = http.Send({}, [&](const HttpResponse& r) { status = r.status; });
    http.Poll();
    EXPECT_EQ(status, 0);
}

TEST(FakeHttpClientTest, ADroppedCallIsNeverAnswered) {
    FakeHttpClient http;
    bool called = false;
    {
        HttpCall call = http.Send({}, [&](const HttpResponse&) { called = true; });
        // The move hands over the request: the source stops being pending, and the request is
        // dropped when "moved" dies at the closing brace.
        HttpCall moved = std::move(call);
        EXPECT_FALSE(call.Pending());
        EXPECT_TRUE(moved.Pending());
    }
    EXPECT_EQ(http.InFlight(), 0u);
    http.Poll();
    EXPECT_FALSE(called);
}

TEST(EngineHttpTest, TheFrameLoopHandsOutAnswersBeforeTheUpdates) {
    Engine engine;
    // The cast is unchecked, so it relies on a default-built Engine holding a FakeHttpClient.
    auto& http = static_cast<FakeHttpClient&>(engine.http());
    http.handler = [](const HttpRequest&) { return HttpResponse{200, "ok"}; };
    std::string body;
    HttpCall call = engine.http().Send({}, [&](const HttpResponse& r) { body = r.body; });
    engine.Step(0.016);
    EXPECT_EQ(body, "ok");
}

TEST(HttpEncodingTest, Base64AndBasicCredentials) {
    // One leftover byte pads with "==", two with "=". The bytes ff fe split into the six-bit
    // values 63, 63 and 56, giving "//4=", which holds only if chars are read as unsigned.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
    EXPECT_EQ(BasicAuthorization("7", "pa:ss"), "Basic " + Base64("7:pa:ss"));
}

TEST(HttpEncodingTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(PercentEncode("a-Z_0.~"), "a-Z_0.~");
    EXPECT_EQ(PercentEncode("a/b c?%"), "a%2Fb%20c%3F%25");
    // Escaping works on bytes, not characters: this letter is the two UTF-8 bytes D1 8F, so it
    // yields two escapes.
    EXPECT_EQ(PercentEncode("я"), "%D1%8F");
}

}  // namespace
}  // namespace sotka
