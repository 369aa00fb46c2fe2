/*
 * Builds the leaderboard window under a parent widget and shows it in three states: loading,
 * failed, or filled with a page. The constructor creates the widgets once, hidden, and keeps
 * pointers to them; ShowLoading and Fill then only rewrite texts and rebuild the rows. Names from
 * the service pass through ShownName before they are put into row text.
 */
#include "services/LeaderboardPanel.h"

namespace sotka {

std::string ShownName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // Row text carries colour markup, so a less-than sign in a name is swapped for a lookalike
        // and cannot open a tag.
        if (c == '<')
            out += "‹";
        else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
            out += c;
    }
    return out;
}

LeaderboardPanel::LeaderboardPanel(Widget& parent) {
    root = &parent.Add<Panel>("LeaderboardPanel");
    root->style = Panel::Style::Sheet;
    root->anchor = Anchor::Center;
    root->size = {560, 0};
    root->flow = Flow::Column;
    root->padding = 20;
    root->gap = 10;
    root->shown = false;
    Text& title = root->Add<Text>("Title");
    title.text = "Таблица лидеров обучения";
    title.fontSize = 26;
    title.anchor = Anchor::Top;
    statusText = &root->Add<Text>("Status");
    statusText->size = {520, 0};
    rows = &root->Add<Panel>("Rows");
    rows->style = Panel::Style::Inset;
    rows->flow = Flow::Column;
    rows->padding = 10;
    rows->gap = 4;
    rows->size = {520, 0};
    meText = &root->Add<Text>("Me");
    meText->size = {520, 0};
    closeButton = &root->Add<Button>("Close");
    closeButton->label = "Закрыть";
    closeButton->anchor = Anchor::Right;
    closeButton->size = {140, 40};
    closeButton->AddListener([this] { Close(); });
}

void LeaderboardPanel::ShowLoading() {
    root->shown = true;
    statusText->text = "Загрузка…";
    // Old rows go at once, so a previous table is not shown under the loading text.
    rows->RemoveAllChildren();
    meText->text.clear();
}

void LeaderboardPanel::Fill(const std::optional<LeaderboardPage>& page, bool signedIn) {
    root->shown = true;
    // Fill may be called repeatedly and without ShowLoading, so it clears the rows itself instead
    // of appending.
    rows->RemoveAllChildren();
    // No page means the request or its parsing failed; a page with an empty list is a valid answer
    // and gets its own text below.
    if (!page) {
        statusText->text = "Сервер фермы не отвечает. Попробуйте позже.";
        meText->text.clear();
        return;
    }
    statusText->text = page->top.empty() ? "Пока никто не прошёл обучение." : "Лучшие фермеры:";
    for (const LeaderboardEntry& e : page->top) {
        Text& row = rows->Add<Text>("Row");
        // Matched by id, since two players may share a name.
        const bool mine = page->me && page->me->playerId == e.playerId;
        const std::string line =
            std::to_string(e.rank) + ". " + ShownName(e.name) + " — " + std::to_string(e.score) + " овощей";
        row.text = mine ? "<color=#2e7d32>" + line + "</color>" : line;
    }
    // Sign-in is tested first, so a signed-out player gets the hint to connect even if the page
    // names an own entry.
    if (!signedIn)
        meText->text = "Подключите игровые службы в настройках, чтобы ваш результат попал в таблицу.";
    else if (page->me)
        meText->text = "Ваше место: " + std::to_string(page->me->rank) +
                       ", результат: " + std::to_string(page->me->score) + " овощей";
    else
        meText->text = "Вашего результата в таблице пока нет: пройдите обучение до конца месяца.";
}

}  // namespace sotka
