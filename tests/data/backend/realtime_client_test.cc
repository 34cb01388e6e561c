/*
 * Checks RealtimeClient against sockets the test drives as the server. The socket factory handed
 * to RealtimeClient::create saves each socket's address and the client's handlers in a
 * FakeSocketState that the fixture keeps, and the helpers call those handlers to play open, text
 * and close events. FakeTime is advanced by hand to fire heartbeats, rejoin timers and reconnect
 * back-off. Frames are five-element JSON arrays of join ref, ref, topic, event and payload, and
 * the first two tests check their address, encoding and decoding.
 */
#include "app/data/backend/realtime_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/data/backend/realtime_frame.h"
#include "tests/support/fake_time.h"

namespace kelvara::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// A socket the test plays the server of.
struct FakeSocketState {
  // Address the client asked to connect to.
  std::string address;
  // Client callbacks the helpers call to play server events; they are emptied when the client
  // closes or destroys the socket.
  RealtimeSocket::Handlers handlers;
  // Every text frame the client sent on this socket, in order.
  std::vector<std::string> sent;
  bool closedByClient = false;
};

class FakeSocket final : public RealtimeSocket {
 public:
  // The state is shared with the fixture's sockets list, so the test can still read it after the
  // client drops the socket.
  explicit FakeSocket(std::shared_ptr<FakeSocketState> state) : _state(std::move(state)) {}
  void sendText(const std::string& text) override { _state->sent.push_back(text); }
  void close() override {
    _state->closedByClient = true;
    _state->handlers = {};
  }
  ~FakeSocket() override { _state->handlers = {}; }

 private:
  std::shared_ptr<FakeSocketState> _state;
};

// The order in which listeners are registered and joinReply binds ids; the client checks the
// reply's bindings against it.
const char* kTables[] = {"tasks", "task_series", "pomodoro_sessions", "session_attributions"};

class RealtimeClientTest : public ::testing::Test {
 protected:
  RealtimeClientTest() {
    // The heartbeat interval is 25 s. The token supplier reads the fixture's token each time it is
    // called, so a test can change it before a rejoin. The factory records each new socket and
    // returns a FakeSocket that shares its state.
    client = RealtimeClient::create(
        {"ws://127.0.0.1:9/realtime/v1/websocket?apikey=k&vsn=2.0.0", seconds(25)}, time,
        [this] { return token; },
        [this](const std::string& address, RealtimeSocket::Handlers handlers) -> std::unique_ptr<RealtimeSocket> {
          auto state = std::make_shared<FakeSocketState>();
          state->address = address;
          state->handlers = std::move(handlers);
          sockets.push_back(state);
          return std::make_unique<FakeSocket>(state);
        });
  }

  // The newest socket; after a reconnect, earlier sockets are kept only for counting.
  FakeSocketState& socket() { return *sockets.back(); }
  void open() { socket().handlers.opened(); }
  void serverSends(const json& frame) { socket().handlers.text(frame.dump()); }
  void serverSendsText(const std::string& text) { socket().handlers.text(text); }
  void serverCloses() { socket().handlers.closed(); }
  json lastSent() { return json::parse(socket().sent.back()); }

  // A channel "sync:u-1" with one listener per table, in the feed's order.
  std::shared_ptr<RealtimeChannel> syncChannel() {
    auto channel = client->channel("sync:u-1");
    for (const char* table : kTables) {
      // Each listener records its own table name with the record, so received shows which listener
      // a change reached.
      channel->onPostgresChanges("*", "public", table, [this, table](const json& record) {
        received.emplace_back(table, record);
      });
    }
    channel->subscribe([this](RealtimeChannelStatus status) { statuses.push_back(status); });
    return channel;
  }

  // Binds ids[i] to kTables[i % 4], so the ids pair with the tables in the join's order.
  json joinReply(const std::string& ref, std::vector<int> ids) {
    json bindings = json::array();
    for (size_t i = 0; i < ids.size(); ++i) {
      bindings.push_back({{"id", ids[i]}, {"event", "*"}, {"schema", "public"}, {"table", kTables[i % 4]}});
    }
    // A join reply carries the join's ref as both join ref and ref.
    return json::array({ref, ref, "realtime:sync:u-1", "phx_reply",
                        {{"status", "ok"}, {"response", {{"postgres_changes", bindings}}}}});
  }

  // Opens the socket and answers the join with ids 11-14.
  std::shared_ptr<RealtimeChannel> joinedChannel() {
    auto channel = syncChannel();
    open();
    // Element 0 of the join frame is its join ref, which the reply must echo.
    const std::string ref = lastSent()[0];
    serverSends(joinReply(ref, {11, 12, 13, 14}));
    EXPECT_TRUE(channel->joined());
    return channel;
  }

  // Every change names the tasks table in its data; the client routes by ids alone, as received
  // shows each listener's own table.
  json change(std::vector<int> ids, const std::string& type, json record) {
    json data = {{"schema", "public"}, {"table", "tasks"}, {"type", type}, {"columns", json::array()}};
    // With no record the key is left out, and the listener then gets an empty object (a DELETE in
    // the routing test).
    if (!record.is_null()) data["record"] = record;
    return json::array({nullptr, nullptr, "realtime:sync:u-1", "postgres_changes", {{"ids", ids}, {"data", data}}});
  }

  // Advances until a new socket is asked for; gives the time it took (at most a minute).
  Micros untilNextSocket() {
    // Steps 100 ms at a time, so delays are measured to that resolution, and gives up after 60 s
    // if no socket is requested.
    const size_t before = sockets.size();
    Micros waited{0};
    while (sockets.size() == before && waited < seconds(60)) {
      time.advance(std::chrono::milliseconds(100));
      waited += std::chrono::milliseconds(100);
    }
    return waited;
  }

  FakeTime time{utcInstant(2026, 3, 1, 8)};
  std::string token = "token-1";
  std::vector<std::shared_ptr<FakeSocketState>> sockets;
  std::vector<std::pair<std::string, json>> received;
  std::vector<RealtimeChannelStatus> statuses;
  std::shared_ptr<RealtimeClient> client;
};

TEST(RealtimeFrameTest, AddressCarriesKeyAndVersionOverWsOrWss) {
  // http becomes ws and https becomes wss, a trailing slash is dropped, the key is percent-encoded
  // (a space becomes %20), and vsn=2.0.0 is appended.
  EXPECT_EQ(realtimeSocketAddress("http://127.0.0.1:5000", "pk 1"),
            "ws://127.0.0.1:5000/realtime/v1/websocket?apikey=pk%201&vsn=2.0.0");
  EXPECT_EQ(realtimeSocketAddress("https://x.example.test/", "k"),
            "wss://x.example.test/realtime/v1/websocket?apikey=k&vsn=2.0.0");
}

TEST(RealtimeFrameTest, DecodeTakesOnlyFiveElementArraysOfTheRightTypes) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Valid frames have string or null refs, string topic and event, and an object payload; a number
  // for a ref or topic, an array payload, or four or six elements are refused.
  const Case cases[] = {
      {R"(["1","2","t","e",{}])", true},
      {R"([null,null,"t","e",{"a":1}])", true},
      {"not json", false},
      {R"({"topic":"t"})", false},
      {R"(["1","2","t","e"])", false},
      {R"(["1","2","t","e",{},6])", false},
      {R"([1,"2","t","e",{}])", false},
      {R"(["1","2",3,"e",{}])", false},
      {R"(["1","2","t","e",[]])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeRealtimeFrame(c.text).has_value(), c.valid) << c.text;
  }
  const auto frame = decodeRealtimeFrame(R"([null,"7","phoenix","phx_reply",{"status":"ok"}])");
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->joinRef);
  EXPECT_EQ(frame->ref, "7");
  // Encoding writes a missing join ref back as JSON null, reproducing the decoded text exactly.
  EXPECT_EQ(encodeRealtimeFrame(*frame), R"([null,"7","phoenix","phx_reply",{"status":"ok"}])");
}

// Subscribing creates the socket but nothing is sent until it opens. The join then uses "1" for
// both refs, prefixes the topic with "realtime:", lists one postgres_changes entry per listener in
// registration order, and carries the supplier's token.
TEST_F(RealtimeClientTest, TheFirstSubscribeOpensTheSocketAndJoinsWithExactlyTheFeedsConfig) {
  EXPECT_TRUE(sockets.empty());
  syncChannel();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(socket().address, "ws://127.0.0.1:9/realtime/v1/websocket?apikey=k&vsn=2.0.0");
  EXPECT_TRUE(socket().sent.empty());
  open();
  ASSERT_EQ(socket().sent.size(), 1u);
  EXPECT_EQ(socket().sent[0],
            R"(["1","1","realtime:sync:u-1","phx_join",{"config":{"broadcast":{"ack":false,"self":false},)"
            R"("presence":{"key":"","enabled":false},"postgres_changes":[)"
            R"({"event":"*","schema":"public","table":"tasks"},)"
            R"({"event":"*","schema":"public","table":"task_series"},)"
            R"({"event":"*","schema":"public","table":"pomodoro_sessions"},)"
            R"({"event":"*","schema":"public","table":"session_attributions"}],"private":false},)"
            R"("access_token":"token-1"}])");
}

// Ids 11 to 14 belong to tasks, task_series, pomodoro_sessions and session_attributions. So 13
// reaches pomodoro_sessions, {11, 14} reaches tasks then session_attributions, 99 reaches nobody,
// and 12 reaches task_series. The system frame is ignored.
TEST_F(RealtimeClientTest, ChangesGoToTheListenersWhoseReplyIdsTheyCarry) {
  auto channel = joinedChannel();
  EXPECT_EQ(statuses, std::vector{RealtimeChannelStatus::subscribed});
  serverSends({nullptr, nullptr, "realtime:sync:u-1", "system", {{"status", "ok"}}});
  serverSends(change({13}, "INSERT", {{"id", "s-1"}}));
  serverSends(change({11, 14}, "UPDATE", {{"id", "t-1"}}));
  serverSends(change({99}, "INSERT", {{"id", "nobody"}}));
  serverSends(change({12}, "DELETE", nullptr));
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0], std::make_pair(std::string("pomodoro_sessions"), json{{"id", "s-1"}}));
  EXPECT_EQ(received[1].first, "tasks");
  EXPECT_EQ(received[2].first, "session_attributions");
  EXPECT_EQ(received[3], std::make_pair(std::string("task_series"), json::object()));
}

TEST_F(RealtimeClientTest, AnErrorOrMismatchedJoinReplyIsAFailedJoinRetriedWithANewJoinRef) {
  struct Case {
    const char* name;
    json response;
  };
  auto bindings = [](std::vector<const char*> tables) {
    json list = json::array();
    int id = 1;
    for (const char* table : tables) list.push_back({{"id", id++}, {"event", "*"}, {"schema", "public"}, {"table", table}});
    return list;
  };
  // A join fails on an error status, on fewer bindings than listeners, on bindings in another
  // table order, and on no bindings at all.
  const Case cases[] = {
      {"error", {{"status", "error"}, {"response", {{"reason", "Invalid token"}}}}},
      {"too few", {{"status", "ok"}, {"response", {{"postgres_changes", bindings({"tasks", "task_series"})}}}}},
      {"other order",
       {{"status", "ok"},
        {"response",
         {{"postgres_changes", bindings({"task_series", "tasks", "pomodoro_sessions", "session_attributions"})}}}}},
      {"no bindings", {{"status", "ok"}, {"response", json::object()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    statuses.clear();
    auto channel = syncChannel();
    open();
    const std::string ref = lastSent()[0];
    serverSends({ref, ref, "realtime:sync:u-1", "phx_reply", c.response});
    EXPECT_FALSE(channel->joined());
    EXPECT_EQ(statuses, std::vector{RealtimeChannelStatus::channelError});
    // A change that arrives before a successful join reaches no listener.
    serverSends(change({1}, "INSERT", {{"id", "early"}}));
    EXPECT_TRUE(received.empty());

    const size_t sentBefore = socket().sent.size();
    // The rejoin is sent one second after the failed reply, on the same socket, with a fresh join
    // ref.
    time.advance(seconds(1));
    ASSERT_EQ(socket().sent.size(), sentBefore + 1);
    const json rejoin = lastSent();
    EXPECT_EQ(rejoin[3], "phx_join");
    EXPECT_NE(rejoin[0], ref);
    serverSends(joinReply(rejoin[0], {21, 22, 23, 24}));
    EXPECT_TRUE(channel->joined());
    // Leaving the only channel closes the socket, so the next case's subscribe asks for a new
    // socket, which socket() then returns.
    channel->unsubscribe();
  }
}

TEST_F(RealtimeClientTest, HeartbeatEveryIntervalAndAMissedReplyReconnects) {
  joinedChannel();
  // The first beat goes out one interval after the join, with a null join ref, the "phoenix" topic
  // and an empty payload.
  time.advance(seconds(25));
  json beat = lastSent();
  EXPECT_EQ(beat[0], nullptr);
  EXPECT_EQ(beat[2], "phoenix");
  EXPECT_EQ(beat[3], "heartbeat");
  EXPECT_EQ(beat[4], json::object());
  EXPECT_EQ(socket().sent.back(), R"([null,")" + beat[1].get<std::string>() + R"(","phoenix","heartbeat",{}])");
  // A reply carrying the beat's ref marks it answered, so the next beat does not close the socket.
  serverSends({nullptr, beat[1], "phoenix", "phx_reply", {{"status", "ok"}, {"response", json::object()}}});

  time.advance(seconds(25));
  beat = lastSent();
  EXPECT_EQ(beat[3], "heartbeat");
  EXPECT_FALSE(socket().closedByClient);
  // Unanswered by the next beat: the socket goes and a new one comes a second later.
  time.advance(seconds(25));
  EXPECT_TRUE(socket().closedByClient);
  // Closing does not replace the socket at once; the new one is requested after the first back-off
  // step.
  EXPECT_EQ(sockets.size(), 1u);
  EXPECT_EQ(untilNextSocket(), seconds(1));
}

// Each close before the socket opens is a failed attempt, with waits of 1, 2, 5 and then 10 s that
// stay at 10.
TEST_F(RealtimeClientTest, FailedConnectionsRetryAfterOneTwoFiveThenTenSeconds) {
  syncChannel();
  std::vector<Micros> delays;
  for (int i = 0; i < 5; ++i) {
    serverCloses();  // the connection could not be made
    delays.push_back(untilNextSocket());
  }
  EXPECT_EQ(delays, (std::vector<Micros>{seconds(1), seconds(2), seconds(5), seconds(10), seconds(10)}));
  // A socket that opened starts the schedule again.
  open();
  serverCloses();
  EXPECT_EQ(untilNextSocket(), seconds(1));
}

TEST_F(RealtimeClientTest, AfterAReconnectTheChannelRejoinsWithANewJoinRefAndTheCurrentToken) {
  joinedChannel();
  const json firstJoin = json::parse(socket().sent[0]);
  token = "token-2";
  serverCloses();
  untilNextSocket();
  open();
  // The new socket's first frame is the rejoin.
  const json rejoin = json::parse(socket().sent.at(0));
  EXPECT_EQ(rejoin[3], "phx_join");
  EXPECT_NE(rejoin[0], firstJoin[0]);
  // The rejoin's join ref equals its ref, differs from the first join's, keeps the same config and
  // carries the token read at rejoin time.
  EXPECT_EQ(rejoin[0], rejoin[1]);
  EXPECT_EQ(rejoin[4]["access_token"], "token-2");
  EXPECT_EQ(rejoin[4]["config"], firstJoin[4]["config"]);
  // Changes come through again once the new join is answered.
  serverSends(joinReply(rejoin[0], {31, 32, 33, 34}));
  serverSends(change({31}, "INSERT", {{"id", "t-2"}}));
  ASSERT_EQ(received.size(), 1u);
}

TEST_F(RealtimeClientTest, ATokenChangeIsPushedToJoinedChannelsOnly) {
  auto joined = joinedChannel();
  // A channel that subscribed but got no join reply is not joined, so it gets no token push.
  auto waiting = client->channel("other");
  waiting->subscribe();
  token = "token-2";
  const size_t before = socket().sent.size();
  client->accessTokenChanged();
  ASSERT_EQ(socket().sent.size(), before + 1);
  const json push = lastSent();
  // The push uses the joined channel's join ref from its join frame, a new ref of its own, and the
  // access_token event.
  EXPECT_EQ(push[0], json::parse(socket().sent[0])[0]);
  EXPECT_NE(push[1], push[0]);
  EXPECT_EQ(push[2], "realtime:sync:u-1");
  EXPECT_EQ(push[3], "access_token");
  EXPECT_EQ(push[4], json({{"access_token", "token-2"}}));
}

TEST_F(RealtimeClientTest, LeavingTheLastChannelSendsLeaveThenClosesTheSocketForGood) {
  auto first = joinedChannel();
  auto second = client->channel("other");
  second->subscribe();
  // Leaving one of two channels sends phx_leave but keeps the socket, because another channel
  // remains.
  second->unsubscribe();
  EXPECT_EQ(lastSent()[3], "phx_leave");
  EXPECT_FALSE(socket().closedByClient);

  const std::string joinRef = json::parse(socket().sent[0])[0];
  // Leaving the last channel sends phx_leave with its join ref, closes the socket and reports
  // closed. No reconnect follows even after 120 s, and no channels remain.
  first->unsubscribe();
  const json leave = lastSent();
  EXPECT_EQ(leave[0], joinRef);
  EXPECT_EQ(leave[2], "realtime:sync:u-1");
  EXPECT_EQ(leave[3], "phx_leave");
  EXPECT_EQ(leave[4], json::object());
  EXPECT_TRUE(socket().closedByClient);
  EXPECT_EQ(statuses.back(), RealtimeChannelStatus::closed);
  time.advance(seconds(120));
  EXPECT_EQ(sockets.size(), 1u);
  EXPECT_EQ(client->channelCount(), 0u);
}

TEST_F(RealtimeClientTest, BadFramesAreDroppedAndTheChannelGoesOn) {
  auto channel = joinedChannel();
  // Covers text that is not JSON, four elements, a reply to an unknown join, a heartbeat reply
  // with an unknown ref, another topic, ids given as a string, and an unknown event. Each frame is
  // dropped without leaving the channel or closing the socket.
  serverSendsText("not json");
  serverSendsText(R"(["1","2","realtime:sync:u-1","postgres_changes"])");
  serverSends({"9", "99", "realtime:sync:u-1", "phx_reply", {{"status", "ok"}}});
  serverSends({nullptr, "98", "phoenix", "phx_reply", {{"status", "ok"}}});
  serverSends({nullptr, nullptr, "realtime:elsewhere", "postgres_changes", {{"ids", {11}}}});
  serverSends({nullptr, nullptr, "realtime:sync:u-1", "postgres_changes", {{"ids", "11"}}});
  serverSends({nullptr, nullptr, "realtime:sync:u-1", "made_up", json::object()});
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(channel->joined());
  serverSends(change({11}, "INSERT", {{"id", "t-3"}}));
  EXPECT_EQ(received.size(), 1u);
  EXPECT_FALSE(socket().closedByClient);
}

TEST_F(RealtimeClientTest, AServerCloseOfTheChannelRejoinsAfterTheBackOff) {
  auto channel = joinedChannel();
  const std::string ref = json::parse(socket().sent[0])[0];
  // A server phx_close with the join's ref unjoins the channel, and it rejoins with a new join ref
  // after the one-second back-off.
  serverSends({ref, ref, "realtime:sync:u-1", "phx_close", json::object()});
  EXPECT_FALSE(channel->joined());
  time.advance(seconds(1));
  const json rejoin = lastSent();
  EXPECT_EQ(rejoin[3], "phx_join");
  EXPECT_NE(rejoin[0], ref);
}

}  // namespace
}  // namespace kelvara::testing
