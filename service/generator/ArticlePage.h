#pragma once

#include "ContentSources.h"
#include "SpeechTrack.h"

#include <string>
#include <vector>

// The article page inside the archive: "index.html" with its style sheet "css/article.css"
// and cover picture "images/cover.jpg" beside it.
namespace ArticlePage {

std::string html(const ArticleSource& article, const ChannelSource& channel,
                 const std::vector<SentenceTiming>& timings);
std::string styleSheet(const ChannelSource& channel);

} // namespace ArticlePage
